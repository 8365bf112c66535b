// What a screen reader says for each kind of list line, made with the line from the same
// fields: the line as the list shows it, byte for byte, beside its words.

#include "core/crt.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "reminders/reminder_list.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using R = Event::Recurrence;

// Both strings come from one call, so what is seen and what is heard are compared for identical
// input.
struct Shown {
    std::string line;
    std::string spoken;
};

// An event's fields as the occurrence computation leaves them.
struct EventFields {
    R kind;
    unsigned month, day, year;
    bool year_blank;
    const char* weekday;
    const char* name;
    const char* type;
    int age;
    int days_left;
};

// Exactly one of the three kind flags ends up set, since f.kind holds a single value. Age and days
// left are stored as given, not worked out from the date, so a case can pair values without a
// calendar.
Event Make(const EventFields& f) {
    Event e;
    e.once = f.kind == R::kOnce;
    e.monthly = f.kind == R::kMonthly;
    e.yearly = f.kind == R::kYearly;
    e.Month = static_cast<std::uint16_t>(f.month);
    e.Day = static_cast<std::uint16_t>(f.day);
    e.Year = static_cast<std::uint16_t>(f.year);
    e.year_blank = f.year_blank;
    CopyText(e.day_name, f.weekday);
    CopyText(e.name, f.name);
    CopyText(e.type, f.type);
    e.event_age = f.age;
    e.days_left = f.days_left;
    return e;
}

// The returned length decides how much of the buffer is taken, so the comparison covers the text
// that MakeString says it wrote.
Shown ReminderLine(const EventFields& f) {
    char buffer[200];
    Shown out;
    const std::size_t length = Make(f).MakeString(buffer, sizeof buffer, &out.spoken);
    out.line.assign(buffer, length);
    return out;
}

Shown SetupLine(const EventFields& f, int sortby, TDate today) {
    char buffer[Event::kSetupLineSize];
    Shown out;
    const std::size_t length =
        Make(f).MakeSetupLine(buffer, sizeof buffer, sortby, today, &out.spoken);
    out.line.assign(buffer, length);
    return out;
}

// A table of one holiday, read from no file.
class HolidayLine : public ::testing::Test {
protected:
    // The order matters: cwd is built from dir's path, and table is constructed after both.
    // Destruction runs the other way, so cwd goes before the folder it was given.
    TempDir dir;
    WorkingDir cwd{dir.path()};
    HolidayClass table;

    // Assigning a fresh Holiday clears what an earlier Due or Setup call in the same test left in
    // slot 0. The reference points into table, so callers fill in the rest before they format
    // index 0.
    Holiday& One(const char* name) {
        table.num_holidays = 1;
        Holiday& h = table.Holidays[0];
        h = Holiday{};
        CopyText(h.name, name);
        return h;
    }
    // The weekday and days left are taken as given, so they need not agree with the date or with
    // today.
    Shown Due(const char* name, int month, int day, int year, const char* weekday, int days_left) {
        Holiday& h = One(name);
        h.t_month = static_cast<std::int16_t>(month);
        h.t_day = static_cast<std::int16_t>(day);
        h.t_year = static_cast<std::int16_t>(year);
        CopyText(h.day_name, weekday);
        h.days_left = static_cast<std::int16_t>(days_left);
        h.show_holiday = 1;
        char buffer[200];
        Shown out;
        table.MakeString(buffer, sizeof buffer, 0, &out.spoken);
        out.line = buffer;
        return out;
    }
    Shown Setup(const char* name, int days, bool enabled) {
        Holiday& h = One(name);
        h.notify_days = static_cast<std::int16_t>(days);
        h.enabled = enabled;
        Shown out;
        out.line = table.MakeSetupLine(0, &out.spoken);
        return out;
    }
};

// The spoken check prints the line as well, because a mismatch in the words alone would not show
// which table row failed.
void ExpectShown(const Shown& got, const char* line, const char* spoken) {
    EXPECT_EQ(got.line, line);
    EXPECT_EQ(got.spoken, spoken) << line;
}

TEST(SpokenLines, TheReminderListReadsItsColumns) {
    // The name is padded to 20 characters and the type to 14, the age is right-aligned in 4 and
    // the days in 2. The blank-year flag drops the year for the yearly Rent, while the monthly
    // Rent has the flag too and still shows 1995. Both 1 and -1 take the singular "day".
    const struct {
        EventFields fields;
        const char* line;
        const char* spoken;
    } cases[] = {
        {{R::kYearly, 3, 16, 1960, false, "Thursday", "Ann", "Birthday", 35, 1},
         "03/16/1960\tThu.\tAnn                 \t  35\tBirthday      \t 1",
         "03/16/1960, Thursday, Ann, age 35, Birthday, 1 day left"},
        // A blank year shows no year and no age.
        {{R::kYearly, 4, 1, 0, true, "Saturday", "Rent", "Bill", 0, 17},
         "04/01/    \tSat.\tRent                \t    \tBill          \t17",
         "04/01, Saturday, Rent, Bill, 17 days left"},
        {{R::kOnce, 3, 1, 1995, false, "Wednesday", "Dentist", "Meeting", 0, -1},
         "03/01/1995\tWed.\tDentist             \t    \tMeeting       \t-1",
         "03/01/1995, Wednesday, Dentist, Meeting, 1 day ago"},
        {{R::kMonthly, 3, 29, 1995, true, "Wednesday", "Rent", "Bill", 0, 0},
         "03/29/1995\tWed.\tRent                \t    \tBill          \tToday!!",
         "03/29/1995, Wednesday, Rent, Bill, today"},
    };
    for (const auto& c : cases)
        ExpectShown(ReminderLine(c.fields), c.line, c.spoken);

    char buffer[200];
    std::string spoken;
    // TDate takes the day first, so 15, 3, 1995 prints as 03/15/1995. This line has three columns
    // and no padding after the last.
    MakeCurrentDateLine(TDate(15, 3, 1995), buffer, sizeof buffer, &spoken);
    EXPECT_STREQ(buffer, "03/15/1995\tWed.\t-- Current Date --");
    EXPECT_EQ(spoken, "03/15/1995, Wednesday, current date");
}

TEST_F(HolidayLine, TheReminderListReadsAHolidaysColumns) {
    // A holiday's name is padded to 25 characters, not 20. The age column is empty, which gives
    // the two tabs in a row, and HOLIDAY stands where an event has its type.
    ExpectShown(Due("St. Patrick's Day", 3, 17, 1995, "Friday", 2),
                "03/17/1995\tFri.\tSt. Patrick's Day        \t\tHOLIDAY\t 2",
                "03/17/1995, Friday, St. Patrick's Day, holiday, 2 days left");
    ExpectShown(Due("Boxing Day", 12, 26, 2026, "Saturday", 0),
                "12/26/2026\tSat.\tBoxing Day               \t\tHOLIDAY\tToday!!",
                "12/26/2026, Saturday, Boxing Day, holiday, today");
}

TEST_F(HolidayLine, TheHolidaySetupReadsNameDaysAndState) {
    // The setup line is not padded. A disabled holiday has no third column at all, not an empty
    // one, while the words name the state either way.
    ExpectShown(Setup("Epiphany", 3, true), "Epiphany\t3\tx", "Epiphany, 3 days, enabled");
    ExpectShown(Setup("Groundhog Day", 1, false), "Groundhog Day\t1",
                "Groundhog Day, 1 day, disabled");
    ExpectShown(Setup("New Year's Day", 0, true), "New Year's Day\t0\tx",
                "New Year's Day, 0 days, enabled");
}

TEST(SpokenLines, TheEventSetupReadsEitherOrder) {
    const TDate before_1994(1, 1, 1994);
    const TDate in_1995(15, 3, 1995);
    // A sortby of 1 puts the date first and 2 the name, and the words follow the same order. A
    // monthly event shows x for its month and year and is spoken as "day 5". The one-time event of
    // 01/10/1994 is marked x, spoken as "old", when today is in March 1995, but not when today is
    // 01/01/1994.
    const struct {
        EventFields fields;
        int sortby;
        TDate today;
        const char* line;
        const char* spoken;
    } cases[] = {
        {{R::kYearly, 3, 20, 1960, false, "", "Ann", "Birthday", 0, 0},
         1,
         in_1995,
         "03/20/1960 \t Ann                  \t Yearly  \t \t Birthday      ",
         "03/20/1960, Ann, Yearly, Birthday"},
        {{R::kYearly, 3, 20, 1960, false, "", "Ann", "Birthday", 0, 0},
         2,
         in_1995,
         "Ann                  \t 03/20/1960 \t Yearly  \t \t Birthday      ",
         "Ann, 03/20/1960, Yearly, Birthday"},
        {{R::kMonthly, 0, 5, 0, false, "", "Rent", "Bill", 0, 0},
         1,
         in_1995,
         "xx/05/xxxx \t Rent                 \t Monthly \t \t Bill          ",
         "day 5, Rent, Monthly, Bill"},
        {{R::kOnce, 1, 10, 1994, false, "", "Meeting", "Meeting", 0, 0},
         2,
         in_1995,
         "Meeting              \t 01/10/1994 \t One Time\tx\t Meeting       ",
         "Meeting, 01/10/1994, One Time, old, Meeting"},
        {{R::kYearly, 12, 24, 0, true, "", "Eve", "Birthday", 0, 0},
         1,
         in_1995,
         "12/24/     \t Eve                  \t Yearly  \t \t Birthday      ",
         "12/24, Eve, Yearly, Birthday"},
        // A name that looks like a date stays a name.
        {{R::kOnce, 1, 10, 1994, false, "", "01/02/03", "Meeting", 0, 0},
         2,
         before_1994,
         "01/02/03             \t 01/10/1994 \t One Time\t \t Meeting       ",
         "01/02/03, 01/10/1994, One Time, Meeting"},
    };
    for (const auto& c : cases)
        ExpectShown(SetupLine(c.fields, c.sortby, c.today), c.line, c.spoken);
}

// Fields holding what the lines' columns are made of: a tab, a number, a date, "Today!!",
// "days left", "HOLIDAY", "-- Current Date --". Each is read as the field it is, and the
// fields after it in their places.
TEST(SpokenLines, AFieldThatLooksLikeColumnsIsReadAsItself) {
    // The name is 15 characters with its tabs, so 5 blanks pad it to 20. Words made by splitting
    // the line at tabs would take the name's own 35 for the age column.
    ExpectShown(ReminderLine({R::kYearly, 3, 20, 1960, false, "Monday", "Ann\t35\tBirthday",
                              "HOLIDAY", 35, 5}),
                "03/20/1960\tMon.\tAnn\t35\tBirthday     \t  35\tHOLIDAY       \t 5",
                "03/20/1960, Monday, Ann\t35\tBirthday, age 35, HOLIDAY, 5 days left");
    // The type is cut to 14 characters, "2 days left", a tab and "To", and the words carry the
    // same cut text. The -14 overflows its two places and is still shown whole.
    ExpectShown(ReminderLine({R::kOnce, 3, 1, 1995, false, "Wednesday", "-- Current Date --",
                              "2 days left\tToday!!", 0, -14}),
                "03/01/1995\tWed.\t-- Current Date --  \t    \t2 days left\tTo\t-14",
                "03/01/1995, Wednesday, -- Current Date --, 2 days left\tTo, 14 days ago");
    // In date order a date-like name after a monthly event's day or a blank year.
    const TDate today(15, 3, 1995);
    ExpectShown(SetupLine({R::kMonthly, 0, 5, 0, false, "", "01/02/03", "Bill", 0, 0}, 1, today),
                "xx/05/xxxx \t 01/02/03             \t Monthly \t \t Bill          ",
                "day 5, 01/02/03, Monthly, Bill");
    // The blank year leaves four spaces after 12/24/, and the 1999 in the next column must not be
    // read as that year.
    ExpectShown(
        SetupLine({R::kYearly, 12, 24, 0, true, "", "12/25/1999\tx", "Birthday", 0, 0}, 1, today),
        "12/24/     \t 12/25/1999\tx         \t Yearly  \t \t Birthday      ",
        "12/24, 12/25/1999\tx, Yearly, Birthday");
}

TEST_F(HolidayLine, AHolidayNameThatLooksLikeColumnsIsReadAsItself) {
    // The name alone looks like an enabled holiday with 2 days' notice; the words must give the
    // real 3 days and disabled.
    ExpectShown(Setup("Tab\t2\tx", 3, false), "Tab\t2\tx\t3", "Tab\t2\tx, 3 days, disabled");
    ExpectShown(Due("Day\t\tHOLIDAY\t1", 3, 17, 1995, "Friday", 2),
                "03/17/1995\tFri.\tDay\t\tHOLIDAY\t1           \t\tHOLIDAY\t 2",
                "03/17/1995, Friday, Day\t\tHOLIDAY\t1, holiday, 2 days left");
}

} // namespace
