#pragma once

// A benchmark's own configuration, state, data and cache directories and home, made fresh in
// a temporary directory for the whole run and removed at its end, so that nothing it runs
// reads or changes the user's: a start of the program completes the journal of any dead save
// it finds in the state directory, and Notify When Due is read from the configuration one.
// UseOwnDirs comes first in main, before Qt starts (Qt keeps the settings path it sees
// first); the programs a benchmark starts inherit the directories.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class OwnDirs {
public:
    OwnDirs() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillane-bench.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(2);
        }
        root_ = pattern;
        const struct {
            const char* variable;
            const char* name;
        } dirs[] = {{"XDG_CONFIG_HOME", "config"},
                    {"XDG_STATE_HOME", "state"},
                    {"XDG_DATA_HOME", "data"},
                    {"XDG_CACHE_HOME", "cache"},
                    {"HOME", "home"}};
        for (const auto& dir : dirs) {
            const std::filesystem::path path = root_ / dir.name;
            std::error_code error;
            if (!std::filesystem::create_directory(path, error) ||
                ::setenv(dir.variable, path.c_str(), 1) != 0) {
                std::fprintf(stderr, "cannot make %s\n", path.c_str());
                std::exit(2);
            }
        }
    }
    ~OwnDirs() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    OwnDirs(const OwnDirs&) = delete;
    OwnDirs& operator=(const OwnDirs&) = delete;

private:
    std::filesystem::path root_;
};

// Once per process; removed at its end, std::exit included.
inline void UseOwnDirs() {
    static OwnDirs dirs;
}
