/*
 * Builds and splits 16-bit values byte by byte, so neither the host's byte order nor the pointer's
 * alignment matters.
 */
#pragma once

// Little-endian fields of the program's fixed-size file records.

#include <cstdint>

inline std::uint16_t GetU16(const unsigned char* p) {
    // Bytes 0x34 0x12 give 0x34 | 0x1200 = 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t GetS16(const unsigned char* p) {
    return static_cast<std::int16_t>(GetU16(p));
}
inline void PutU16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutS16(unsigned char* p, std::int16_t v) {
    PutU16(p, static_cast<std::uint16_t>(v));
}
