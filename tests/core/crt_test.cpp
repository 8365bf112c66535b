/*
 * Checks the number parsing, the bounded text copying and the column writer. The parsers and
 * copiers are held to fixed cases, while the writer is compared with snprintf over random columns
 * from a fixed seed, so a failing round can be repeated.
 */
#include "core/crt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

TEST(AtoL, FollowsTheCLibraryRule) {
    // A blank after the sign ends the number, so "- 5" gives 0. 4294967297 is 2^32 + 1, and
    // keeping the low 32 bits leaves 1.
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"", 0},      {"42", 42},        {"  42", 42}, {"\t\n 9", 9}, {"-14", -14},
        {"+7", 7},    {"12ab", 12},      {"xx", 0},    {"xxxx", 0},   {"- 5", 0},
        {"0095", 95}, {"4294967297", 1}, {"-0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtoL(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(AtoU16("65537"), 1);
    // 40000 does not fit in 16 signed bits and wraps to -25536.
    EXPECT_EQ(AtoI16("40000"), static_cast<std::int16_t>(40000 - 65536));
}

TEST(ItoA, WritesDecimalAndCutsToTheArray) {
    char two[3];
    ItoA(7, two, sizeof two);
    EXPECT_STREQ(two, "7");
    // Three bytes hold two digits and the terminator, so the leading digits of 1995 are kept and
    // the rest dropped.
    ItoA(1995, two, sizeof two);
    EXPECT_STREQ(two, "19");
    char wide[12];
    ItoA(-14, wide, sizeof wide);
    EXPECT_STREQ(wide, "-14");
}

TEST(CopyText, StopsAtTheSourceWidthAndTheDestination) {
    // There is no terminator here, so the source size alone must stop the reading.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    char dst[8];
    CopyText(dst, sizeof dst, unterminated, sizeof unterminated);
    EXPECT_STREQ(dst, "abcd");
    char small[3];
    CopyText(small, "hello");
    EXPECT_STREQ(small, "he");
    EXPECT_EQ(TextOf(unterminated), "abcd");
}

// The column writer must give exactly what printf gives for the formats the lines use.
TEST(LineWriter, MatchesPrintfColumns) {
    std::mt19937 rng(7);
    const char* texts[] = {
        "", "a", "Mon", "Wednesday", "Anna", "Twenty characters!!!", "a name that is too long"};
    for (int round = 0; round < 2000; ++round) {
        const char* t = texts[rng() % std::size(texts)];
        const int width = static_cast<int>(rng() % 22);
        // Runs from -1 to 20, where -1 means no limit on the text and 0 prints none of it.
        const int precision = static_cast<int>(rng() % 22) - 1;
        const bool left = rng() % 2;
        const long number = static_cast<long>(rng() % 200001) - 100000;
        const bool zero = rng() % 2;

        char fmt[32], expected[128], actual[128];
        if (precision >= 0)
            std::snprintf(fmt, sizeof fmt, "%%%s%d.%ds|%%%s%dld", left ? "-" : "", width, precision,
                          zero ? "0" : "", width);
        else
            std::snprintf(fmt, sizeof fmt, "%%%s%ds|%%%s%dld", left ? "-" : "", width,
                          zero ? "0" : "", width);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(expected, sizeof expected, fmt, t, number);
#pragma GCC diagnostic pop
        LineWriter(actual, sizeof actual)
            .Column(t, width, precision, left)
            .Char('|')
            .Int(number, width, zero);
        ASSERT_STREQ(actual, expected) << fmt;
    }
}

TEST(LineWriter, NeverWritesPastItsBuffer) {
    char buffer[6];
    std::memset(buffer, '#', sizeof buffer);
    LineWriter line(buffer, 5);
    // A size of 5 leaves room for four characters and the terminator. After "abc", -12345 in width
    // 8 starts with two blanks, of which one fits, and the column after it adds nothing.
    line.Text("abc").Int(-12345, 8).Column("xyz", 10, -1, true);
    EXPECT_STREQ(buffer, "abc ");
    EXPECT_EQ(line.Length(), 4u);
    EXPECT_EQ(buffer[5], '#');
}

} // namespace
