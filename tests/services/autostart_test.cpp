// The autostart entry: where it goes, what it says for any program and folder name, and
// switching it on and off.

#include "run_program.h"
#include "services/autostart.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The value of key in an entry's text, as written.
std::optional<std::string> Value(const std::string& entry, const std::string& key) {
    const std::string start = "\n" + key + "=";
    const auto at = entry.find(start);
    if (at == std::string::npos)
        return std::nullopt;
    const auto from = at + start.size();
    return entry.substr(from, entry.find('\n', from) - from);
}

// A desktop entry's string value decoded: \s \n \t \r \\.
std::string DecodeString(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char c = value[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The arguments of a decoded Exec line, split as a desktop reads them: blanks between
// arguments, double quotes with backslash escapes inside, %% for a percent sign. None when
// the line has a field code, a reserved character outside quotes or an open quote.
std::optional<std::vector<std::string>> ExecArguments(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (line[i] == '"') {
            for (++i;; ++i) {
                if (i == line.size())
                    return std::nullopt;
                if (line[i] == '"')
                    break;
                if (line[i] == '\\') {
                    if (++i == line.size())
                        return std::nullopt;
                    if (std::string("\"`$\\").find(line[i]) == std::string::npos)
                        return std::nullopt;
                } else if (line[i] == '`' || line[i] == '$') {
                    return std::nullopt;
                } else if (line[i] == '%') {
                    if (++i == line.size() || line[i] != '%')
                        return std::nullopt;
                }
                arg += line[i];
            }
            ++i;
        } else {
            for (; i < line.size() && line[i] != ' '; ++i) {
                if (std::string("\"'\\><~|&;$*?#()`").find(line[i]) != std::string::npos)
                    return std::nullopt;
                if (line[i] == '%' && (++i == line.size() || line[i] != '%'))
                    return std::nullopt;
                arg += line[i];
            }
        }
        args.push_back(arg);
    }
    return args;
}

struct GLibRead {
    std::string error;             // why GLib could not read a key; empty when it could
    bool accepted = false;         // GLib takes it as an application to start
    std::vector<std::string> exec; // the Exec line split into arguments
    std::string path;              // Path, decoded
};

// The entry as GLib reads it: the key file, its string keys (which must be UTF-8), the Exec
// line split as a shell would and the application built from it.
GLibRead ReadWithGLib(const std::string& file) {
    GLibRead read;
    const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(),
                                                                     g_key_file_free);
    GError* error = nullptr;
    const auto failed = [&] {
        read.error = error ? error->message : "failed";
        g_clear_error(&error);
        return read;
    };
    if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, &error))
        return failed();
    const std::unique_ptr<gchar, decltype(&g_free)> exec(
        g_key_file_get_string(keys.get(), "Desktop Entry", "Exec", &error), g_free);
    if (!exec)
        return failed();
    const std::unique_ptr<gchar, decltype(&g_free)> path(
        g_key_file_get_string(keys.get(), "Desktop Entry", "Path", &error), g_free);
    if (!path)
        return failed();
    read.path = path.get();
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(exec.get(), nullptr, &argv, &error))
        return failed();
    for (gchar** arg = argv; *arg; ++arg)
        read.exec.emplace_back(*arg);
    g_strfreev(argv);
    if (GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(keys.get())) {
        read.accepted = true;
        g_object_unref(info);
    }
    return read;
}

} // namespace

TEST(Autostart, TheEntryLivesInTheConfigFolder) {
    const struct {
        const char* config;
        const char* home;
        const char* path;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/autostart/quillane.desktop"},
        {nullptr, "/home/u", "/home/u/.config/autostart/quillane.desktop"},
        {"", "/home/u", "/home/u/.config/autostart/quillane.desktop"},
        {"relative/cfg", "/home/u", "/home/u/.config/autostart/quillane.desktop"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutostartEntryPath(c.config, c.home), c.path)
            << (c.config ? c.config : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

// Whatever the names hold, the entry starts exactly that program in exactly that folder.
TEST(Autostart, AnyNameStartsThatProgramInThatFolder) {
    const std::string names[] = {
        "/usr/bin/quillane",
        "/home/u/my programs/quillane",
        R"(/tmp/a"b`c$d\e'g;h&i|j*k?l#m(n)o~p<q>r=s/quillane)",
        "/tmp/ünïcode/quillane",
    };
    for (const std::string& program : names) {
        // A percent sign may be in the folder; only the program's name may not hold one.
        const std::string folder = fs::path(program).parent_path().string() + "/%f %u %%";
        SCOPED_TRACE(program);
        const std::optional<std::string> entry = AutostartEntry(program, folder);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->rfind("[Desktop Entry]\n", 0), 0u);
        EXPECT_EQ(Value(*entry, "Type"), "Application");
        ASSERT_TRUE(Value(*entry, "Exec"));
        ASSERT_TRUE(Value(*entry, "Path"));
        EXPECT_EQ(ExecArguments(DecodeString(*Value(*entry, "Exec"))),
                  std::vector<std::string>{program});
        EXPECT_EQ(DecodeString(*Value(*entry, "Path")), folder);
    }
    // Control characters, and names that are not UTF-8 (Latin-1, a lone continuation byte,
    // an overlong slash, a surrogate).
    for (const char* bad : {"/tmp/a\nExec=/bin/sh", "/tmp/a\tb", "/tmp/a\rb", "/tmp/caf\xe9",
                            "/tmp/\x80", "/tmp/\xc0\xaf", "/tmp/\xed\xa0\x80"}) {
        EXPECT_FALSE(AutostartEntry(bad, "/tmp")) << bad;
        EXPECT_FALSE(AutostartEntry("/usr/bin/quillane", bad)) << bad;
    }
    for (const char* percent : {"/tmp/%f/quillane", "/tmp/100%/quillane", "/opt/q%%"})
        EXPECT_FALSE(AutostartEntry(percent, "/tmp")) << percent;
}

// GLib, which desktops use to read autostart entries, takes the entry and reads back exactly
// that program and that folder. The program must be there and executable for it to accept.
TEST(Autostart, GLibReadsTheEntryBackAsWritten) {
    const std::string names[] = {
        "plain",
        "my programs",
        R"(a"b`c$d\e'g;h&i|j*k?l#m(n)o~p<q>r=s)",
        "ünïcode",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        const fs::path folder = dir.path() / name;
        const fs::path data = dir.path() / ("data " + name + " 50%");
        fs::create_directories(folder);
        fs::create_directories(data);
        const std::string program = (folder / "quillane").string();
        WriteBytes(program, "#!/bin/sh\n");
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
        const std::optional<std::string> entry = AutostartEntry(program, data.string());
        ASSERT_TRUE(entry);
        const std::string file = dir.File("quillane.desktop");
        WriteBytes(file, *entry);

        GLibRead read = ReadWithGLib(file);
        EXPECT_EQ(read.error, "");
        EXPECT_TRUE(read.accepted);
        EXPECT_EQ(read.exec, std::vector<std::string>{program});
        EXPECT_EQ(read.path, data.string());
    }
}

// The desktop's own checker takes the entry, odd names and all.
TEST(Autostart, TheEntryPassesTheDesktopEntryChecker) {
    TempDir dir;
    const std::string entry = dir.File("quillane.desktop");
    const std::string odd = R"(/tmp/a "b" `c` $d \e/quillane)";
    WriteBytes(entry, *AutostartEntry(odd, "/tmp/a \\b %f"));
    const ProgramResult check = RunProgram("/usr/bin/desktop-file-validate", {entry});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");
}

TEST(Autostart, SwitchedOnWritesTheEntryAndOffRemovesIt) {
    TempDir dir;
    const fs::path config = dir.path() / "new" / "config";
    ScopedEnv env("XDG_CONFIG_HOME", config.c_str());
    const fs::path entry = config / "autostart" / "quillane.desktop";
    EXPECT_FALSE(StartsAtLogin());

    ASSERT_TRUE(SetStartAtLogin(true, "/usr/bin/quillane", "/home/u/data"));
    EXPECT_TRUE(StartsAtLogin());
    EXPECT_EQ(ReadBytes(entry.string()), *AutostartEntry("/usr/bin/quillane", "/home/u/data"));
    // Switched on again: the entry is replaced whole, and nothing is left beside it.
    ASSERT_TRUE(SetStartAtLogin(true, "/opt/q/quillane", "/data"));
    EXPECT_EQ(ReadBytes(entry.string()), *AutostartEntry("/opt/q/quillane", "/data"));
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(entry.parent_path()))
        files.push_back(f.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"quillane.desktop"});

    ASSERT_TRUE(SetStartAtLogin(false, "", ""));
    EXPECT_FALSE(StartsAtLogin());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(SetStartAtLogin(false, "", "")); // already off
}

TEST(Autostart, AFolderThatCannotBeMadeOrANameItCannotHoldFails) {
    TempDir dir;
    WriteBytes(dir.File("config"), "a file where the folder should be");
    {
        ScopedEnv env("XDG_CONFIG_HOME", dir.File("config").c_str());
        EXPECT_FALSE(SetStartAtLogin(true, "/usr/bin/quillane", "/data"));
        EXPECT_FALSE(StartsAtLogin());
    }
    ScopedEnv env("XDG_CONFIG_HOME", dir.path().c_str());
    EXPECT_FALSE(SetStartAtLogin(true, "/usr/bin/quillane", "/da\nta"));
    EXPECT_FALSE(SetStartAtLogin(true, "", "/data"));
    EXPECT_FALSE(SetStartAtLogin(true, "quillane", "/data"));
    EXPECT_FALSE(SetStartAtLogin(true, "/usr/bin/quillane", "data"));
    EXPECT_FALSE(fs::exists(dir.path() / "autostart" / "quillane.desktop"));
}

TEST(Autostart, ThisProgramFileIsTheRunningOne) {
    const std::string self = ThisProgramFile();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
}
