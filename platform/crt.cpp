/*
 * Converts between text and numbers and builds bounded strings in buffers the caller owns.
 * LineWriter appends at length_, and its output all goes through Put or Text, which cut at the
 * buffer's end and rewrite the terminator, so the buffer is a complete string after each call.
 * With size 0 nothing is written.
 */
#include "platform/crt.h"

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
    // Unsigned arithmetic wraps on overflow, where signed would be undefined: 4294967297 gives 1.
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
    // The bound on n leaves room for a terminator: with both sizes 9, at most 8 characters are
    // copied. Clearing the whole tail makes equal texts equal byte for byte.
    std::size_t n = 0;
    while (n < src_width && n + 1 < dst_size && src[n] != '\0')
        ++n;
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, dst_size - n);
}

LineWriter::LineWriter(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {
    if (size_ > 0)
        buffer_[0] = '\0';
}

void LineWriter::Put(char c, std::size_t count) {
    if (size_ == 0)
        return;
    // Put and Text both stop at size_ - 1, which keeps this subtraction from wrapping.
    const std::size_t room = size_ - 1 - length_;
    const std::size_t n = count < room ? count : room;
    std::memset(buffer_ + length_, c, n);
    length_ += n;
    buffer_[length_] = '\0';
}

LineWriter& LineWriter::Text(std::string_view text) {
    if (size_ == 0)
        return *this;
    const std::size_t room = size_ - 1 - length_;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer_ + length_, text.data(), n);
    length_ += n;
    buffer_[length_] = '\0';
    return *this;
}

LineWriter& LineWriter::Char(char c) {
    Put(c);
    return *this;
}

LineWriter& LineWriter::Column(std::string_view text, int width, int precision, bool left) {
    // A negative precision means no cut; width is only a minimum and never shortens the text.
    if (precision >= 0 && text.size() > static_cast<std::size_t>(precision))
        text = text.substr(0, static_cast<std::size_t>(precision));
    const std::size_t pad =
        width > 0 && text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0;
    if (!left)
        Put(' ', pad);
    Text(text);
    if (left)
        Put(' ', pad);
    return *this;
}

LineWriter& LineWriter::Int(long value, int width, bool zero_pad) {
    char digits[24];
    std::size_t n = 0;
    // Negating as unsigned also works for the lowest long, whose magnitude a long cannot hold.
    unsigned long magnitude =
        value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const std::size_t used = n + (value < 0 ? 1 : 0);
    const std::size_t pad = width > 0 && used < static_cast<std::size_t>(width) ? width - used : 0;
    // Spaces go before the sign, zeros after it: -5 at width 4 becomes two spaces and -5, or -005.
    if (!zero_pad)
        Put(' ', pad);
    if (value < 0)
        Put('-');
    if (zero_pad)
        Put('0', pad);
    while (n > 0)
        Put(digits[--n]);
    return *this;
}
