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

void Read_ini(ConfigDataStruct* config) {
    *config = ConfigDataStruct{};
    const FileBytes file = ReadRegularFile(kFileName, kMaxSettingsBytes);
    config->write_refused = file.failed || (file.result != FileOpenResult::kOpened &&
                                            file.result != FileOpenResult::kMissing);
    if (file.result != FileOpenResult::kOpened)
        return;
    std::string_view text = file.bytes;
    // A last line without a line end still counts; one cut short by an error or by the size
    // bound does not.
    if (file.failed || file.longer) {
        const std::size_t last = text.rfind('\n');
        text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
    }
    ApplySettings(text, config);
}

int Write_ini(const ConfigDataStruct* config) {
    return Write_ini(config, PosixFileWriter());
}

int Write_ini(const ConfigDataStruct* config, FileWriter& writer) {
    if (config->write_refused)
        return 0;
    return ReplaceFileAtomically(kFileName, EncodeSettings(*config), writer) ? 1 : 0;
}
