#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FileWriter;

// The program's three settings, kept in quillane.ini in the working directory.
struct ConfigDataStruct {
    std::int16_t sortby = 1; // order of the event setup list: 1 by date, 2 by name
    char SoundFile[80] = {};
    std::int16_t SoundEnabled = 1;
    // Not stored: quillane.ini was there but could not be read, so it is never replaced.
    bool write_refused = false;
};

// A settings file larger than this is read only this far; no file the program wrote comes
// near it.
constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

// Sets the defaults, then applies quillane.ini when it can be read.
void Read_ini(ConfigDataStruct* config);
// Replaces quillane.ini with the three settings. 1 on success; on failure (or when
// write_refused) the old file is left whole and 0 returned.
int Write_ini(const ConfigDataStruct* config);
int Write_ini(const ConfigDataStruct* config, FileWriter& writer);

// The same on memory: applies every line of a settings file's text over config, and the
// file's text for config.
void ApplySettings(std::string_view text, ConfigDataStruct* config);
std::string EncodeSettings(const ConfigDataStruct& config);
