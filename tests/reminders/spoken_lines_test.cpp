/*
 * Feeds tab-separated list lines to the functions that turn them into speech and compares the
 * sentences. Each of the three kinds of line has its own function and its own table of cases. In
 * all of them the padding is trimmed, empty fields are dropped and the remaining parts are joined
 * with commas.
 */
#include "reminders/spoken_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* line;
    const char* spoken;
};

// The lines as the lists show them, byte for byte, and what a screen reader is to say.
TEST(SpokenLines, TheReminderListReadsItsColumns) {
    // The sign of the last column decides between "left" and "ago", and 1 takes the singular
    // either way. The age is read from its column, not worked out from the year. HOLIDAY is spoken
    // in lower case, while an event's own type keeps its spelling.
    const Case cases[] = {
        {"03/17/1995\tFri.\tSt. Patrick's Day        \t\tHOLIDAY\t 2",
         "03/17/1995, Friday, St. Patrick's Day, holiday, 2 days left"},
        {"12/26/2026\tSat.\tBoxing Day               \t\tHOLIDAY\tToday!!",
         "12/26/2026, Saturday, Boxing Day, holiday, today"},
        {"03/16/1960\tThu.\tAnn                 \t  35\tBirthday      \t 1",
         "03/16/1960, Thursday, Ann, age 35, Birthday, 1 day left"},
        // A blank year shows no year and no age.
        {"04/01/    \tSat.\tRent                \t    \tBill          \t17",
         "04/01, Saturday, Rent, Bill, 17 days left"},
        {"03/15/1995\tWed.\t-- Current Date --", "03/15/1995, Wednesday, current date"},
        {"03/01/1995\tWed.\tDentist             \t    \tMeeting       \t-1",
         "03/01/1995, Wednesday, Dentist, Meeting, 1 day ago"},
        // Not of the form: its fields.
        {"odd\t line ", "odd, line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpokenReminderLine(c.line), c.spoken) << c.line;
}

TEST(SpokenLines, TheHolidaySetupReadsNameDaysAndState) {
    // The third field is the switch: "x" reads as enabled, and a line that ends after the number
    // as disabled. 0 takes the plural, 1 does not.
    const Case cases[] = {
        {"Epiphany\t3\tx", "Epiphany, 3 days, enabled"},
        {"Groundhog Day\t1", "Groundhog Day, 1 day, disabled"},
        {"New Year's Day\t0\tx", "New Year's Day, 0 days, enabled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpokenHolidaySetupLine(c.line), c.spoken) << c.line;
}

TEST(SpokenLines, TheEventSetupReadsEitherOrder) {
    // The date may be the first or the second field, and the spoken order follows the line.
    // "xx/05/xxxx" has just a day, so it becomes "day 5" without the zero, and a blank year takes
    // its slash with it. An "x" in the fourth field is spoken as "old"; a blank there is skipped.
    const Case cases[] = {
        {"03/20/1960 \t Ann                  \t Yearly  \t \t Birthday      ",
         "03/20/1960, Ann, Yearly, Birthday"},
        {"Ann                  \t 03/20/1960 \t Yearly  \t \t Birthday      ",
         "Ann, 03/20/1960, Yearly, Birthday"},
        {"xx/05/xxxx \t Rent                 \t Monthly \t \t Bill          ",
         "day 5, Rent, Monthly, Bill"},
        {"Meeting              \t 01/10/1994 \t One Time\tx\t Meeting       ",
         "Meeting, 01/10/1994, One Time, old, Meeting"},
        {"12/24/     \t Eve                  \t Yearly  \t \t Birthday      ",
         "12/24, Eve, Yearly, Birthday"},
        // A name that looks like a date stays a name.
        {"01/02/03             \t 01/10/1994 \t One Time\t \t Meeting       ",
         "01/02/03, 01/10/1994, One Time, Meeting"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpokenSetupLine(c.line), c.spoken) << c.line;
}

} // namespace
