#include "settings/settings.h"

#include "core/atomic_file.h"
#include "core/crt.h"
#include "core/regular_file.h"

namespace {

constexpr char kFileName[] = "quillane.ini";

void ApplyLine(ConfigDataStruct* config, std::string_view line) {
    // A NUL needs no care: a key holding one matches none, and a value ends at it.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "sortby") {
        config->sortby = AtoI16(value);
        if (config->sortby != 1 && config->sortby != 2)
            config->sortby = 1;
    } else if (key == "soundfile") {
        CopyText(config->SoundFile, value);
    } else if (key == "soundenabled") {
        config->SoundEnabled = AtoI16(value);
    }
}

} // namespace

void ApplySettings(std::string_view text, ConfigDataStruct* config) {
    // Whole lines, however long, so that a name the program wrote comes back whole.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        ApplyLine(config, line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

std::string EncodeSettings(const ConfigDataStruct& config) {
    const std::string_view sound = TextOf(config.SoundFile);
    std::string content;
    content.append("sortby=").append(std::to_string(config.sortby)).append("\r\n");
    // A name that fills the array without a terminator is written as the reader would keep it.
    content.append("soundfile=").append(sound.substr(0, sizeof config.SoundFile - 1));
    content.append("\r\n");
    content.append("soundenabled=").append(std::to_string(config.SoundEnabled)).append("\r\n");
    return content;
}

namespace {

// The settings of a file's bytes over the defaults. A last line without a line end still
// counts; one cut short by an error or by the size bound (cut) does not.
ConfigDataStruct SettingsOf(std::string_view text, bool cut) {
    ConfigDataStruct config;
    if (cut) {
        const std::size_t last = text.rfind('\n');
        text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
    }
    ApplySettings(text, &config);
    return config;
}

bool Readable(const FileBytes& file) {
    return !file.failed &&
           (file.result == FileOpenResult::kOpened || file.result == FileOpenResult::kMissing);
}

void TakeValues(const ConfigDataStruct& from, ConfigDataStruct* to) {
    to->sortby = from.sortby;
    CopyText(to->SoundFile, TextOf(from.SoundFile));
    to->SoundEnabled = from.SoundEnabled;
}

// Merges the file now into config when it is no longer the one last read or written here;
// true when it was another.
bool MergeChanged(FileBytes& now, ConfigDataStruct* config) {
    if (now.result != FileOpenResult::kOpened ||
        !config->last_read.ContentDiffers(now.identity, now.bytes)) {
        config->last_read.identity = now.identity;
        return false;
    }
    const bool cut = config->last_read.bytes.size() >= kMaxSettingsBytes;
    ConfigDataStruct merged;
    MergeSettings(SettingsOf(config->last_read.bytes, cut), *config,
                  SettingsOf(now.bytes, now.longer), &merged);
    TakeValues(merged, config);
    config->last_read = {now.identity, std::move(now.bytes)};
    return true;
}

} // namespace

void MergeSettings(const ConfigDataStruct& base, const ConfigDataStruct& mine,
                   const ConfigDataStruct& theirs, ConfigDataStruct* merged) {
    TakeValues(theirs, merged);
    if (mine.sortby != base.sortby)
        merged->sortby = mine.sortby;
    if (TextOf(mine.SoundFile) != TextOf(base.SoundFile))
        CopyText(merged->SoundFile, TextOf(mine.SoundFile));
    if (mine.SoundEnabled != base.SoundEnabled)
        merged->SoundEnabled = mine.SoundEnabled;
}

void Read_ini(ConfigDataStruct* config) {
    *config = ConfigDataStruct{};
    FileBytes file = ReadRegularFile(kFileName, kMaxSettingsBytes);
    config->write_refused = !Readable(file);
    config->last_read = FileSnapshot::Missing();
    if (file.result != FileOpenResult::kOpened)
        return;
    TakeValues(SettingsOf(file.bytes, file.failed || file.longer), config);
    config->last_read = {file.identity, std::move(file.bytes)};
}

bool ReloadSettings(ConfigDataStruct* config) {
    config->merged_elsewhere = false;
    FileBytes now = ReadRegularFile(kFileName, kMaxSettingsBytes);
    if (!Readable(now))
        return false;
    const ConfigDataStruct before = *config;
    if (!MergeChanged(now, config))
        return false;
    config->write_refused = false;
    // The keys changed here and not yet saved are what was merged.
    const ConfigDataStruct base = SettingsOf(before.last_read.bytes, false);
    config->merged_elsewhere = before.sortby != base.sortby ||
                               TextOf(before.SoundFile) != TextOf(base.SoundFile) ||
                               before.SoundEnabled != base.SoundEnabled;
    return true;
}

int Write_ini(ConfigDataStruct* config) {
    return Write_ini(config, PosixFileWriter());
}

int Write_ini(ConfigDataStruct* config, FileWriter& writer) {
    config->merged_elsewhere = false;
    if (config->write_refused)
        return 0;
    FileBytes now = ReadRegularFile(kFileName, kMaxSettingsBytes);
    // What it holds now cannot be merged, so it is not replaced.
    if (!Readable(now))
        return 0;
    config->merged_elsewhere = MergeChanged(now, config);
    std::string content = EncodeSettings(*config);
    if (!ReplaceFileAtomically(kFileName, content, writer))
        return 0;
    config->last_read = {IdentifyFile(kFileName), std::move(content)};
    return 1;
}
