#pragma once

// The data files hold text in the Windows ANSI code page (cp1252). The program keeps
// those bytes as they are; these are the only conversions to and from what is shown
// and typed (UTF-8).

#include <string>
#include <string_view>

// Every byte maps to a character. The five bytes cp1252 leaves undefined map to the
// C1 control characters of the same value, so any byte string survives a round trip.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Converts UTF-8 text to cp1252. Returns false for malformed UTF-8 or a character that
// cp1252 cannot hold; out then holds the characters before it.
bool Utf8ToCp1252(std::string_view utf8, std::string* out);

// Whether a Unicode character can be stored in a data file.
bool IsCp1252Char(char32_t c);

// The byte of a Unicode character, or -1 when cp1252 cannot hold it.
int Cp1252ByteOf(char32_t c);

// Reads the UTF-8 character at text[*pos] into *c and moves *pos past it. False (and *pos
// unchanged) for a malformed, overlong or surrogate sequence.
bool DecodeUtf8Char(std::string_view text, std::size_t* pos, char32_t* c);
