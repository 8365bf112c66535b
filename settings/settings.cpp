#include "settings/settings.h"

#include "core/atomic_file.h"
#include "core/crt.h"

namespace {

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
// counts; one cut short by a read error (cut) does not.
ConfigDataStruct SettingsOf(std::string_view text, bool cut) {
    ConfigDataStruct config;
    if (cut) {
        const std::size_t last = text.rfind('\n');
        text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
    }
    ApplySettings(text, &config);
    return config;
}

void TakeValues(const ConfigDataStruct& from, ConfigDataStruct* to) {
    to->sortby = from.sortby;
    CopyText(to->SoundFile, TextOf(from.SoundFile));
    to->SoundEnabled = from.SoundEnabled;
}

bool SameValues(const ConfigDataStruct& a, const ConfigDataStruct& b) {
    return a.sortby == b.sortby && TextOf(a.SoundFile) == TextOf(b.SoundFile) &&
           a.SoundEnabled == b.SoundEnabled;
}

// The settings as the protocol sees them.
class SettingsFormat : public DataFileFormat {
public:
    explicit SettingsFormat(ConfigDataStruct* config) : config_(config) {}
    std::string Encode() override { return EncodeSettings(*config_); }
    bool ChangedSince(std::string_view base) override {
        return !SameValues(*config_, SettingsOf(base, false));
    }
    void Take(std::string_view bytes) override { TakeValues(SettingsOf(bytes, false), config_); }
    void Merge(std::string_view base, std::string_view theirs) override {
        ConfigDataStruct merged;
        MergeSettings(SettingsOf(base, false), *config_, SettingsOf(theirs, false), &merged);
        TakeValues(merged, config_);
    }

private:
    ConfigDataStruct* config_;
};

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
    std::string bytes;
    if (config->Read(&bytes))
        TakeValues(SettingsOf(bytes, config->write_refused), config);
}

bool ReloadSettings(ConfigDataStruct* config) {
    SettingsFormat format(config);
    return config->Reload(format);
}

int Write_ini(ConfigDataStruct* config) {
    return Write_ini(config, PosixFileWriter());
}

int Write_ini(ConfigDataStruct* config, FileWriter& writer) {
    SettingsFormat format(config);
    return config->Save(format, writer) ? 1 : 0;
}
