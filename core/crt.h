#pragma once

// Small, bounded stand-ins for the C run-time calls the program's text handling is
// defined by (atol, itoa, strncpy into fixed arrays, printf-style columns).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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

// Copies a text field from a record of the same width whole and terminates it, which cuts a
// text that filled the field. Bytes behind the terminator are copied, not cleared.
template <std::size_t N> void CopyField(char (&dst)[N], const char* src) {
    std::memcpy(dst, src, N);
    dst[N - 1] = '\0';
}
template <std::size_t N> void CopyField(char (&dst)[N], const char (&src)[N]) {
    CopyField(dst, static_cast<const char*>(src));
}

// Length of a text held in a fixed array, never reading past the array.
template <std::size_t N> std::string_view TextOf(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return {field, n};
}

// The text without the spaces the list's columns and the records' fields pad it with.
inline std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// ASCII letters without case, for words and keywords of formats (iCalendar's, the type
// names, the resource script's). Other bytes, cp1252's letters among them, stay as they are.
inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline std::string AsciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}
inline std::string AsciiUppered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Builds one line into a caller's buffer, column by column, the way the printf formats of
// the list lines lay them out, but without a format string and never past the buffer. The
// buffer holds a terminated text after every step.
class LineWriter {
public:
    LineWriter(char* buffer, std::size_t size)
        : buffer_(buffer), room_(size > 0 ? size - 1 : 0), usable_(size > 0) {
        if (usable_)
            buffer_[0] = '\0';
    }

    // The text as it stands ("%s").
    LineWriter& Text(std::string_view text) {
        Copy(text.data(), text.size());
        return Terminate();
    }
    LineWriter& Char(char c) {
        if (length_ < room_)
            buffer_[length_++] = c;
        return Terminate();
    }
    // "%-W.Ps" (left = true) or "%W.Ps": precision cuts, width pads with blanks.
    // A negative precision means none.
    LineWriter& Column(std::string_view text, int width, int precision, bool left) {
        if (precision >= 0 && text.size() > static_cast<std::size_t>(precision))
            text = text.substr(0, static_cast<std::size_t>(precision));
        const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
        const std::size_t pad = text.size() < w ? w - text.size() : 0;
        if (!left)
            Fill(' ', pad);
        Copy(text.data(), text.size());
        if (left)
            Fill(' ', pad);
        return Terminate();
    }
    // "%Wd" or, with zero_pad, "%0Wd".
    LineWriter& Int(long value, int width, bool zero_pad = false) {
        char digits[24];
        std::size_t n = 0;
        unsigned long magnitude =
            value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[sizeof digits - 1 - n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        const std::size_t used = n + (value < 0 ? 1 : 0);
        const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
        const std::size_t pad = used < w ? w - used : 0;
        if (!zero_pad)
            Fill(' ', pad);
        if (value < 0)
            Char('-');
        if (zero_pad)
            Fill('0', pad);
        Copy(digits + sizeof digits - n, n);
        return Terminate();
    }

    std::size_t Length() const { return length_; }

private:
    void Copy(const char* text, std::size_t n) {
        if (n > room_ - length_)
            n = room_ - length_;
        std::memcpy(buffer_ + length_, text, n);
        length_ += n;
    }
    void Fill(char c, std::size_t n) {
        if (n > room_ - length_)
            n = room_ - length_;
        for (std::size_t i = 0; i < n; ++i)
            buffer_[length_ + i] = c;
        length_ += n;
    }
    LineWriter& Terminate() {
        if (usable_)
            buffer_[length_] = '\0';
        return *this;
    }

    char* buffer_;
    std::size_t room_;
    bool usable_;
    std::size_t length_ = 0;
};
