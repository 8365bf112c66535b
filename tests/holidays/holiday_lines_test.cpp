/*
 * Checks the one-line text that MakeString builds from a holiday record: date, short weekday,
 * name, the word HOLIDAY and the days left, set apart by tabs. Most tests fill record 0 by hand
 * through the fixture and read the line back as a string, while one lets CheckDates compute the
 * record first. The last test turns to small buffers and to indexes outside the table.
 */
#include "holidays/holidays.h"

#include "core/crt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class HolidayLinesTest : public ::testing::Test {
protected:
    TempDir dir;
    WorkingDir cwd{dir.path()};
    HolidayClass table;

    // A due Good Friday, Friday 18 April 2025, as the rules leave it.
    Holiday& GoodFriday(const char* name, int days_left) {
        // Record 0 is reset for each case, so nothing from an earlier one can reach the line.
        table.num_holidays = 1;
        Holiday& h = table.Holidays[0];
        h = Holiday{};
        CopyText(h.name, name);
        h.show_holiday = 1;
        h.days_left = static_cast<std::int16_t>(days_left);
        h.t_month = 4;
        h.t_day = 18;
        h.t_year = 2025;
        CopyText(h.day_name, "Friday");
        return h;
    }

    std::string Line(int curH = 0) {
        char buffer[100];
        table.MakeString(buffer, sizeof buffer, curH);
        return buffer;
    }
};

TEST_F(HolidayLinesTest, Lines) {
    const struct {
        const char* name;
        int days_left;
        const char* line;
    } cases[] = {
        {"Good Friday", 5, "04/18/2025\tFri.\tGood Friday              \t\tHOLIDAY\t 5"},
        {"Good Friday", 0, "04/18/2025\tFri.\tGood Friday              \t\tHOLIDAY\tToday!!"},
        {"Good Friday", 10, "04/18/2025\tFri.\tGood Friday              \t\tHOLIDAY\t10"},
        {"Good Friday", 99, "04/18/2025\tFri.\tGood Friday              \t\tHOLIDAY\t99"},
        {"Good Friday", 348, "04/18/2025\tFri.\tGood Friday              \t\tHOLIDAY\t348"},
        {"Twenty-five characters ok", 5,
         "04/18/2025\tFri.\tTwenty-five characters ok\t\tHOLIDAY\t 5"},
        {"A name longer than twenty-five characters", 5,
         "04/18/2025\tFri.\tA name longer than twenty\t\tHOLIDAY\t 5"},
        {"", 5, "04/18/2025\tFri.\t                         \t\tHOLIDAY\t 5"},
    };
    for (const auto& c : cases) {
        GoodFriday(c.name, c.days_left);
        EXPECT_EQ(Line(), c.line) << c.name << " " << c.days_left;
    }
}

TEST_F(HolidayLinesTest, OtherWidthsOfYearAndWeekday) {
    Holiday& h = GoodFriday("May Day", 3);
    h.t_month = 5;
    h.t_day = 1;
    h.t_year = 999;
    // Padding differs by field: month and day get leading zeros, a short year a leading blank, and
    // a two-letter weekday a trailing blank before its full stop.
    CopyText(h.day_name, "Th");
    EXPECT_EQ(Line(), "05/01/ 999\tTh .\tMay Day                  \t\tHOLIDAY\t 3");
    h.t_year = 32767; // the whole year, though it makes the line one longer
    EXPECT_EQ(Line(), "05/01/32767\tTh .\tMay Day                  \t\tHOLIDAY\t 3");
}

TEST_F(HolidayLinesTest, ALineFromTheRules) {
    FixedToday today(13, 4, 2025);
    table.num_holidays = 1;
    Holiday& h = table.Holidays[0];
    CopyText(h.name, "Good Friday");
    CopyText(h.id, "goodfri ");
    h.enabled = 1;
    h.notify_days = 7;
    h.type = 3;
    // Easter 2025 is 20 April, so Good Friday is the 18th, 5 days after the fixed 13th. That is
    // within the 7 days' notice, so the record is shown although showall is 0.
    table.CheckDates(0);
    ASSERT_EQ(h.show_holiday, 1);
    EXPECT_EQ(Line(), "04/18/2025\tFri.\tGood Friday              \t\tHOLIDAY\t 5");
}

TEST_F(HolidayLinesTest, StaysInsideTheBuffer) {
    GoodFriday("A name longer than twenty-five characters", 0);
    const std::string full = Line();
    // The date takes 10 characters, the weekday 4, the name 25, HOLIDAY 7, Today!! 7 and the tabs
    // 5, which makes 58.
    EXPECT_EQ(full.size(), 58u); // the longest line a fresh record can make
    for (const std::size_t size : {std::size_t{1}, std::size_t{10}, std::size_t{58}}) {
        // Allocated at exactly its size so that the sanitizer sees a write past the end.
        std::unique_ptr<char[]> cut(new char[size]);
        table.MakeString(cut.get(), size, 0);
        // One byte goes to the terminator: size 58 keeps 57 characters, size 1 leaves an empty
        // string.
        EXPECT_EQ(std::string(cut.get()), full.substr(0, size - 1)) << size;
    }
    EXPECT_EQ(Line(1), "");
    EXPECT_EQ(Line(-1), "");
}

} // namespace
