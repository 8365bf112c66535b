/*
 * Parses and formats decimal numbers and copies text into fixed arrays, working within the sizes
 * given; ItoA leaves its bounds and termination to LineWriter.
 */
#include "core/crt.h"

#include <cstring>

std::int32_t AtoL(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned arithmetic gives overflow a defined wrap: "4294967297" ends as 1.
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

void ItoA(long value, char* out, std::size_t size) {
    LineWriter(out, size).Int(value, 0);
}

void CopyText(char* dst, std::size_t dst_size, const char* src, std::size_t src_width) {
    if (dst_size == 0)
        return;
    // One byte is held back for the terminator: a 10-byte source and a 4-byte dst give a limit of
    // 3.
    const std::size_t limit = src_width < dst_size - 1 ? src_width : dst_size - 1;
    const void* nul = std::memchr(src, '\0', limit);
    const std::size_t n =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - src) : limit;
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, dst_size - n);
}
