/*
 * Translates text between cp1252 bytes and UTF-8, with code points as the step between. One
 * direction looks bytes up in kHigh and encodes the result; the other decodes and validates one
 * sequence at a time, then searches kHigh for the byte. No state is kept between calls, and
 * failures are reported through return values.
 */
#include "core/cp1252.h"

namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are enough: the caller passes kHigh entries or values up to 0xFF, so 0x2122 is the
// largest. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 character at text[i]; returns its length, or 0 when malformed.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t* c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len;
    char32_t v;
    if (b0 < 0x80) {
        *c = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        v = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        v = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        v = b0 & 0x07;
    } else {
        // Continuation bytes, 0xC0 and 0xC1 (which could only begin overlong forms) and anything
        // above 0xF4 cannot start a character.
        return 0;
    }
    // Must come before the loop, which would otherwise read past a sequence cut off by the end of
    // text.
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (byte(i + k) & 0x3F);
    }
    // E0 80 80 has well-formed continuation bytes but yields v = 0, so only this test rejects it.
    const bool overlong = (len == 3 && v < 0x800) || (len == 4 && v < 0x10000);
    if (overlong || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *c = v;
    return len;
}

} // namespace

int Cp1252ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    // 0x81 is in the table and maps to itself; 0x80 is not, so it gives -1.
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == c)
            return 0x80 + k;
    return -1;
}

bool IsCp1252Char(char32_t c) {
    return Cp1252ByteOf(c) >= 0;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (const char ch : cp1252) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out.push_back(ch);
        else
            AppendUtf8(out, b < 0xA0 ? kHigh[b - 0x80] : static_cast<char32_t>(b));
    }
    return out;
}

bool DecodeUtf8Char(std::string_view text, std::size_t* pos, char32_t* c) {
    if (*pos >= text.size())
        return false;
    const std::size_t len = DecodeUtf8(text, *pos, c);
    if (len == 0)
        return false;
    *pos += len;
    return true;
}

bool Utf8ToCp1252(std::string_view utf8, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t len = DecodeUtf8(utf8, i, &c);
        // A failed decode leaves c at 0, which is a valid byte, so len has to be tested first.
        const int b = len ? Cp1252ByteOf(c) : -1;
        if (b < 0)
            return false;
        out->push_back(static_cast<char>(b));
        i += len;
    }
    return true;
}
