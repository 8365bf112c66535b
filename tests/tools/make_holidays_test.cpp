/*
 * Runs the make_holidays program as a separate process on a text source and checks its exit
 * status, its error text and the holidays.dat it writes. The fixture puts the source in a
 * temporary directory, and Run writes the text and starts the program with the source and output
 * paths. Accepted input is compared with records built byte by byte in Record, so the layout is
 * checked without the program's own code. Rejected input must give messages with line numbers and
 * leave the output as it was, whether absent or old.
 */
#include "run_program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using Result = ProgramResult;

// One record as holidays.dat holds it, laid out by hand; computed fields zero.
std::string Record(std::string_view name, int enabled, int notice, int type, int month, int day,
                   int week, std::string_view id, std::string_view description) {
    // The name has 41 bytes from 0, six 16-bit numbers follow from 41 to 52, the id has 9 bytes
    // from 53 and the description 51 from 62. Each text area is one longer than the longest text
    // used here, so a NUL always follows. The 20 bytes from 113 on stay zero.
    std::string r(133, '\0');
    // Stores the low byte first: 365 is 0x016D and becomes 6D 01, and -1 becomes FF FF.
    const auto put16 = [&r](std::size_t at, int v) {
        r[at] = static_cast<char>(v & 0xFF);
        r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    // Replaces as many bytes as it inserts, so the record stays 133 bytes long and the later
    // offsets hold.
    r.replace(0, name.size(), name);
    put16(41, enabled);
    put16(43, notice);
    put16(45, type);
    put16(47, month);
    put16(49, day);
    put16(51, week);
    r.replace(53, id.size(), id);
    r.replace(62, description.size(), description);
    return r;
}

class MakeHolidaysTest : public ::testing::Test {
protected:
    // Must come before source and output, which are built from it in order of declaration.
    TempDir dir;
    const std::string source = dir.File("holidays.txt");
    const std::string output = dir.File("holidays.dat");

    Result Run(std::string_view text) {
        WriteBytes(source, text);
        return RunProgram(QUILLANE_MAKE_HOLIDAYS_EXE, {source, output});
    }
};

const char kGoodLine[] = "New Year's Day | on | 7 | 1 | 1 | 1 | - | - | First day; 1 January\n";
const char kEasterLine[] = "Easter | on | 14 | 3 | - | - | - | easter | Easter Sunday\n";

TEST_F(MakeHolidaysTest, WritesEachKindOfRecordByteForByte) {
    // Both texts have the greatest length allowed; one character more is rejected in the test
    // below.
    const std::string name40(40, 'N'), description50(50, 'D');
    // The source mixes what must be accepted: a byte order mark, both kinds of line end, blank and
    // indented comment lines, columns without blanks around them and a last line without an end. A
    // "-" becomes 0 or an empty id, the UTF-8 "ê" becomes the single byte EA, and the 7-letter id
    // goodfri is padded with a blank to 8.
    const Result run =
        Run("\xEF\xBB\xBF# comment\r\n"
            "\r\n" +
            name40 + " | on | 7 | 1 | 12 | 31 | - | - | " + description50 +
            "\r\n"
            "  Memorial Day|off|0|2|5|1|-1|-|Last Monday of May\n"
            "\t# an indented comment\n"
            "Fête | on | 365 | 3 | - | - | - | goodfri | Easter Sunday minus 2 days");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(output),
              Record(name40, 1, 7, 1, 12, 31, 0, "", description50) +
                  Record("Memorial Day", 0, 0, 2, 5, 1, -1, "", "Last Monday of May") +
                  Record("F\xEAte", 1, 365, 3, 0, 0, 0, "goodfri ", "Easter Sunday minus 2 days"));
}

TEST_F(MakeHolidaysTest, RejectsABadLineWithItsLineNumberAndWritesNothing) {
    struct Case {
        std::string line, message;
    };
    const Case cases[] = {
        {"Too few | on | 7\n", "expected 9 columns separated by '|', found 3"},
        {std::string(41, 'N') + " | on | 7 | 1 | 1 | 2 | - | - | d\n",
         "name has 41 characters, more than 40"},
        {" | on | 7 | 1 | 1 | 2 | - | - | d\n", "name is empty"},
        {"Day | on | 7 | 1 | 1 | 2 | - | - | " + std::string(51, 'D') + "\n",
         "description has 51 characters, more than 50"},
        {"Day | on | 7 | 1 | 1 | 2 | - | - | \n", "description is empty"},
        {"Snow \xE2\x98\x83 | on | 7 | 1 | 1 | 2 | - | - | d\n",
         "name has a character outside Windows code page 1252"},
        {"Two\tWords | on | 7 | 1 | 1 | 2 | - | - | d\n", "name has a control character"},
        {"Day | on | 7 | 1 | 1 | 2 | - | - | bad \xC2\x81 byte\n",
         "description has a control character"},
        {"Day | yes | 7 | 1 | 1 | 2 | - | - | d\n", "column on must be 'on' or 'off', not 'yes'"},
        {"Day | on | -1 | 1 | 1 | 2 | - | - | d\n",
         "notice must be a number from 0 to 365, not '-1'"},
        {"Day | on | 366 | 1 | 1 | 2 | - | - | d\n",
         "notice must be a number from 0 to 365, not '366'"},
        {"Day | on | 7x | 1 | 1 | 2 | - | - | d\n",
         "notice must be a number from 0 to 365, not '7x'"},
        {"Day | on | 7 | 4 | 1 | 2 | - | - | d\n", "type must be a number from 1 to 3, not '4'"},
        {"Day | on | 7 | 1 | 13 | 2 | - | - | d\n",
         "month must be a number from 1 to 12, not '13'"},
        {"Day | on | 7 | 1 | 4 | 31 | - | - | d\n", "day must be a number from 1 to 30, not '31'"},
        {"Day | on | 7 | 1 | 2 | 29 | - | - | d\n", "29 February is not in every year"},
        {"Day | on | 7 | 1 | 1 | 2 | 1 | - | d\n",
         "week is not used by this type and must be '-', not '1'"},
        {"Day | on | 7 | 2 | 1 | 8 | 1 | - | d\n",
         "day (weekday) must be a number from 1 to 7, not '8'"},
        {"Day | on | 7 | 2 | 1 | 1 | 5 | - | d\n",
         "week 5 is not in every month; use -1 for the last"},
        {"Day | on | 7 | 2 | 1 | 1 | 0 | - | d\n",
         "week must be 1 to 4, or -1 for the last, not '0'"},
        {"Day | on | 7 | 2 | 1 | 1 | -2 | - | d\n",
         "week must be 1 to 4, or -1 for the last, not '-2'"},
        {"Day | on | 7 | 2 | 1 | 1 | 1 | easter | d\n",
         "rule is not used by this type and must be '-', not 'easter'"},
        {"Day | on | 7 | 3 | 4 | - | - | goodfri | d\n",
         "month is not used by this type and must be '-', not '4'"},
        {"Day | on | 7 | 3 | - | - | - | Easter | d\n",
         "rule must be one of easter, goodfri, ashwed, mardigra, palmsun, ascensio, election, "
         "eastmon, victoria, not 'Easter'"},
        {"NEW YEAR'S DAY | on | 7 | 1 | 1 | 2 | - | - | d\n",
         "name 'NEW YEAR'S DAY' is already used on line 2"},
        {"Easter again | on | 7 | 3 | - | - | - | easter | d\n",
         "rule 'easter' is already used on line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Old content is put back for each case, so a program that empties or removes the output
        // before it has checked the source is caught.
        WriteBytes(output, "old");
        const Result run = Run(std::string("# columns\n") + kGoodLine + kEasterLine + c.line);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, source + ":4: " + c.message + "\n");
        EXPECT_EQ(ReadBytes(output), "old");
    }
}

TEST_F(MakeHolidaysTest, ReportsEveryFaultOfTheSource) {
    const Result run = Run(std::string("Day | on | 7 | 1 | 13 | 2 | - | - |\n") + kGoodLine +
                           "Two | on | 7 | 5 | 1 | 2 | - | - | d\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, source + ":1: description is empty\n" + source +
                           ":1: month must be a number from 1 to 12, not '13'\n" + source +
                           ":3: type must be a number from 1 to 3, not '5'\n");
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(MakeHolidaysTest, HoldsAtMostAHundredHolidays) {
    std::string text;
    // The holidays share one date, which is allowed; only the names have to differ.
    for (int i = 1; i <= 100; ++i)
        text += "Day " + std::to_string(i) + " | off | 3 | 1 | 1 | 1 | - | - | d\n";
    ASSERT_EQ(Run(text).status, 0);
    EXPECT_EQ(ReadBytes(output).size(), 100u * 133u);

    // The first run left a full file, so it must go before its absence can show that the second
    // run wrote nothing.
    fs::remove(output);
    const Result run = Run(text + "Day 101 | off | 3 | 1 | 1 | 1 | - | - | d\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, source + ":101: more than 100 holidays\n");
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(MakeHolidaysTest, RefusesASourceWithoutHolidaysOrAMissingOne) {
    Result run = Run("# nothing but comments\n\n");
    EXPECT_EQ(run.status, 1);
    // This fault belongs to the whole source, so the message has no line number.
    EXPECT_EQ(run.err, source + ": no holidays\n");
    EXPECT_FALSE(fs::exists(output));

    const std::string missing = dir.File("missing.txt");
    EXPECT_EQ(RunProgram(QUILLANE_MAKE_HOLIDAYS_EXE, {missing, output}).status, 1);
    // A call without arguments gives status 2, apart from the 1 for a source that is missing or
    // faulty.
    EXPECT_EQ(RunProgram(QUILLANE_MAKE_HOLIDAYS_EXE, {}).status, 2);
    EXPECT_FALSE(fs::exists(output));
}

} // namespace
