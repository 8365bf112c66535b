#include "shell/settings.h"

#include "platform/atomic_file.h"
#include "platform/crt.h"

#include <cstdio>
#include <string>
#include <string_view>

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

void Read_ini(ConfigDataStruct* config) {
    *config = ConfigDataStruct{};
    std::FILE* file = std::fopen(kFileName, "rb");
    if (!file)
        return;
    // Whole lines, however long, so that a name the program wrote comes back whole.
    std::string line;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) {
            // A last line without a line end still counts; one cut short by an error does not.
            if (!std::ferror(file) && !line.empty())
                ApplyLine(config, line);
            break;
        }
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ApplyLine(config, line);
        line.clear();
    }
    std::fclose(file);
}

int Write_ini(const ConfigDataStruct* config) {
    const std::string_view sound = TextOf(config->SoundFile);
    std::string content;
    content.append("sortby=").append(std::to_string(config->sortby)).append("\r\n");
    // A name that fills the array without a terminator is written as the reader would keep it.
    content.append("soundfile=").append(sound.substr(0, sizeof config->SoundFile - 1));
    content.append("\r\n");
    content.append("soundenabled=").append(std::to_string(config->SoundEnabled)).append("\r\n");
    return ReplaceFileAtomically(kFileName, content) ? 1 : 0;
}
