#pragma once

// What the fuzz targets share: the failure signal and reading the fixed-width fields of the
// raw input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// A broken expectation: libFuzzer records the input that caused it.
inline void Check(bool ok) {
    if (!ok)
        __builtin_trap();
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
