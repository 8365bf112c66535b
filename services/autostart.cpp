#include "services/autostart.h"

#include "core/atomic_file.h"
#include "core/cp1252.h"
#include "core/xdg_dirs.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What an entry line can hold and a desktop reads back as given: UTF-8 (key files are
// UTF-8, and a value that is not is refused), no control character.
bool EntryCanHold(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        if (!DecodeUtf8Char(text, &at, &c) || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

// A desktop entry's string value: the backslash is its only escape we need.
std::string StringValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// One argument of an Exec line: in double quotes, with the characters that the quotes do not
// protect escaped. The whole line is then a string value, whose own escaping doubles every
// backslash once more.
std::string QuotedArgument(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return StringValue(quoted);
}

} // namespace

std::string AutostartEntryPath(const char* xdg_config_home, const char* home) {
    const std::string config = XdgBaseDir(XdgDir::kConfig, xdg_config_home, home);
    return config.empty() ? config : config + "/autostart/quillane.desktop";
}

std::string AutostartEntryPath() {
    const std::string config = XdgBaseDir(XdgDir::kConfig);
    return config.empty() ? config : config + "/autostart/quillane.desktop";
}

std::optional<std::string> AutostartEntry(std::string_view program, std::string_view directory) {
    // A program name with a percent sign would be written %%, which some desktops (GLib)
    // take as the name itself and then find no such program.
    if (!EntryCanHold(program) || !EntryCanHold(directory) ||
        program.find('%') != std::string_view::npos)
        return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillane\n"
           "Comment=Shows the reminders that fall due\n"
           "Exec=" +
           QuotedArgument(program) +
           "\n"
           "Path=" +
           StringValue(directory) +
           "\n"
           "Icon=quillane\n"
           "Terminal=false\n";
}

bool StartsAtLogin() {
    const std::string path = AutostartEntryPath();
    std::error_code error;
    return !path.empty() && fs::exists(fs::symlink_status(path, error));
}

bool SetStartAtLogin(bool on, std::string_view program, std::string_view directory) {
    const std::string path = AutostartEntryPath();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (!on) {
        if (unlink(path.c_str()) == 0 || errno == ENOENT)
            return true;
        return false;
    }
    const std::optional<std::string> entry = AutostartEntry(program, directory);
    if (!entry || program.empty() || program[0] != '/' || directory.empty() ||
        directory[0] != '/') {
        errno = EINVAL;
        return false;
    }
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error) {
        errno = error.value();
        return false;
    }
    return ReplaceFileAtomically(path, *entry);
}

std::string ThisProgramFile() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}
