#pragma once

// What the fuzz targets share: the failure signal, a scratch directory on a fast file
// system, and reading the fixed-width fields of the raw input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

// A broken expectation: libFuzzer records the input that caused it.
inline void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Makes a fresh directory <base>/<prefix>.XXXXXX into dir. The base is /dev/shm when it can
// be used, else /tmp: saving syncs a file to disk, which on a disk-backed /tmp costs more
// than the rest of a run.
inline void MakeFastScratchDir(const char* prefix, char* dir, std::size_t size) {
    const char* base = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    const int n = std::snprintf(dir, size, "%s/%s.XXXXXX", base, prefix);
    Check(n > 0 && static_cast<std::size_t>(n) < size);
    Check(::mkdtemp(dir) != nullptr);
}

inline void WriteInputFile(const char* path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    Check(file != nullptr);
    Check(size == 0 || std::fwrite(data, 1, size, file) == size);
    Check(std::fclose(file) == 0);
}

// The text of a fixed-width field of a record: up to its first NUL.
inline std::string_view RawText(const std::uint8_t* p, std::size_t width) {
    const char* text = reinterpret_cast<const char*>(p);
    const void* nul = std::memchr(text, '\0', width);
    return {text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : width};
}

inline bool Terminated(const char* field, std::size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}
