#pragma once

// Names that are there but are no regular file, as a user's data file might be: the readers
// must neither hang on them nor read them without end, and no save may replace them.

#include <filesystem>
#include <string>
#include <sys/stat.h>

enum class SpecialFile { kFifo, kLinkToZero, kLinkToRandom, kDirectory };

inline constexpr SpecialFile kSpecialFiles[] = {SpecialFile::kFifo, SpecialFile::kLinkToZero,
                                                SpecialFile::kLinkToRandom,
                                                SpecialFile::kDirectory};

inline const char* NameOf(SpecialFile kind) {
    switch (kind) {
    case SpecialFile::kFifo:
        return "a FIFO";
    case SpecialFile::kLinkToZero:
        return "a link to /dev/zero";
    case SpecialFile::kLinkToRandom:
        return "a link to /dev/urandom";
    case SpecialFile::kDirectory:
        return "a directory";
    }
    return "?";
}

inline void MakeSpecialFile(SpecialFile kind, const std::string& path) {
    namespace fs = std::filesystem;
    switch (kind) {
    case SpecialFile::kFifo:
        ::mkfifo(path.c_str(), 0644);
        break;
    case SpecialFile::kLinkToZero:
        fs::create_symlink("/dev/zero", path);
        break;
    case SpecialFile::kLinkToRandom:
        fs::create_symlink("/dev/urandom", path);
        break;
    case SpecialFile::kDirectory:
        fs::create_directory(path);
        fs::create_directory(path + "/inside");
        break;
    }
}

// The name is still what MakeSpecialFile made.
inline bool IsSpecialFile(SpecialFile kind, const std::string& path) {
    namespace fs = std::filesystem;
    switch (kind) {
    case SpecialFile::kFifo:
        return fs::is_fifo(fs::symlink_status(path));
    case SpecialFile::kLinkToZero:
        return fs::is_symlink(path) && fs::read_symlink(path) == "/dev/zero" &&
               fs::is_character_file("/dev/zero");
    case SpecialFile::kLinkToRandom:
        return fs::is_symlink(path) && fs::read_symlink(path) == "/dev/urandom" &&
               fs::is_character_file("/dev/urandom");
    case SpecialFile::kDirectory:
        return fs::is_directory(fs::symlink_status(path)) && fs::is_directory(path + "/inside");
    }
    return false;
}

// A regular file whose first read fails (EIO): the process's own memory at address 0. False
// when the system has no such file.
inline bool MakeFileThatFailsToRead(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file("/proc/self/mem", ec))
        return false;
    fs::create_symlink("/proc/self/mem", path, ec);
    return !ec;
}
