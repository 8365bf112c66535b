/*
 * Checks the conversion between cp1252 bytes and UTF-8 in both directions: over a whole range of
 * bytes, on chosen pairs, and on input that must be refused.
 */
#include "core/cp1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    // Bytes that cp1252 leaves undefined, such as 0x81, are among these 255 and must also come
    // back unchanged.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::string back;
    ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), &back));
    EXPECT_EQ(back, all);
}

TEST(Cp1252, MapsTheWindowsCharacters) {
    const struct {
        const char* cp1252;
        const char* utf8;
    } cases[] = {
        {"Anna", "Anna"},   {"\x80", "€"},          {"Zo\xEB", "Zoë"}, {"\xC9t\xE9", "Été"},
        {"\x8A\x9A", "Šš"}, {"\x93ok\x94", "“ok”"}, {"\x9F", "Ÿ"},     {"\xDF", "ß"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
        std::string back;
        EXPECT_TRUE(Utf8ToCp1252(c.utf8, &back));
        EXPECT_EQ(back, c.cp1252);
    }
}

TEST(Cp1252, RefusesWhatItCannotHold) {
    std::string out;
    EXPECT_FALSE(Utf8ToCp1252("Ab\xC4\x80", &out)); // U+0100
    // The refusal comes at the third character; what was converted before it stays in the output,
    // so a false return does not mean empty text.
    EXPECT_EQ(out, "Ab");
    EXPECT_FALSE(Utf8ToCp1252("😀", &out));
    EXPECT_FALSE(Utf8ToCp1252("\xC3", &out));         // cut short
    EXPECT_FALSE(Utf8ToCp1252("\xC0\xA9", &out));     // overlong
    EXPECT_FALSE(Utf8ToCp1252("\xED\xA0\x80", &out)); // a surrogate
    EXPECT_FALSE(IsCp1252Char(0x3A9));
    EXPECT_TRUE(IsCp1252Char(0x20AC));
    EXPECT_EQ(Cp1252ByteOf(0x2122), 0x99);
}

} // namespace
