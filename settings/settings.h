#pragma once

#include "core/data_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A settings file larger than this is refused, never read or replaced; no file the program
// wrote comes near it.
constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

// The program's three settings, kept in quillane.ini in the working directory. The file's
// bookkeeping (last_read, write_refused, write_error, problem, merged_elsewhere) is the one
// save protocol's (DataFile).
struct ConfigDataStruct : DataFile {
    ConfigDataStruct() : DataFile("quillane.ini", {kMaxSettingsBytes, true}) {}

    std::int16_t sortby = 1; // order of the event setup list: 1 by date, 2 by name
    char SoundFile[80] = {};
    std::int16_t SoundEnabled = 1;
};

// Sets the defaults, then applies quillane.ini when it can be read.
void Read_ini(ConfigDataStruct* config);
// Replaces quillane.ini with the three settings. 1 on success; on failure (or when
// write_refused) the old file is left whole and 0 returned, write_error and problem saying
// why. When another program has changed
// the file since it was last read or written here, the settings first become the file's as
// it is now with the keys changed here applied (MergeSettings), and merged_elsewhere is set.
int Write_ini(ConfigDataStruct* config);
int Write_ini(ConfigDataStruct* config, FileWriter& writer);
// Takes in a change made to quillane.ini by another program: when its content is no longer
// the one last read or written here, the settings become the file's with the keys changed
// here and not yet saved applied, and true is returned. A file gone or that cannot be read
// leaves them as they are.
bool ReloadSettings(ConfigDataStruct* config);

// The three-way merge by key: the settings of theirs, with every key (sortby, soundfile,
// soundenabled) whose value in mine differs from base set to mine's.
void MergeSettings(const ConfigDataStruct& base, const ConfigDataStruct& mine,
                   const ConfigDataStruct& theirs, ConfigDataStruct* merged);

// The same on memory: applies every line of a settings file's text over config, and the
// file's text for config.
void ApplySettings(std::string_view text, ConfigDataStruct* config);
std::string EncodeSettings(const ConfigDataStruct& config);
