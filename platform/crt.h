#pragma once

// Small, bounded stand-ins for the C run-time calls the program's text handling is
// defined by (atol, itoa, strncpy into fixed arrays, printf-style columns).

#include <cstddef>
#include <cstdint>
#include <string_view>

// The atol rule: leading white space, an optional sign, decimal digits up to the first
// other character; 0 when there are none. The value wraps as a 32-bit long would.
std::int32_t AtoL(std::string_view text);

// Low 16 bits of AtoL, as the program's 16-bit ints take it.
inline std::int16_t AtoI16(std::string_view text) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(AtoL(text)));
}
inline std::uint16_t AtoU16(std::string_view text) {
    return static_cast<std::uint16_t>(AtoL(text));
}

// Decimal text of value into a fixed array, cut to fit and always terminated.
void ItoA(long value, char* out, std::size_t size);

// Copies src up to its terminator, at most src_width bytes (src need not be terminated),
// cut to fit dst of dst_size bytes; always terminates dst and clears the rest of it.
void CopyText(char* dst, std::size_t dst_size, const char* src, std::size_t src_width);

template <std::size_t N> void CopyText(char (&dst)[N], std::string_view src) {
    CopyText(dst, N, src.data(), src.size());
}

// Length of a text held in a fixed array, never reading past the array.
template <std::size_t N> std::string_view TextOf(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return {field, n};
}

// Builds one line into a caller's buffer, column by column, the way the printf formats of
// the list lines lay them out, but without a format string and never past the buffer.
class LineWriter {
public:
    LineWriter(char* buffer, std::size_t size);

    // The text as it stands ("%s").
    LineWriter& Text(std::string_view text);
    LineWriter& Char(char c);
    // "%-W.Ps" (left = true) or "%W.Ps": precision cuts, width pads with blanks.
    // A negative precision means none.
    LineWriter& Column(std::string_view text, int width, int precision, bool left);
    // "%Wd" or, with zero_pad, "%0Wd".
    LineWriter& Int(long value, int width, bool zero_pad = false);

    std::size_t Length() const { return length_; }

private:
    void Put(char c, std::size_t count = 1);

    char* buffer_;
    std::size_t size_;
    std::size_t length_ = 0;
};
