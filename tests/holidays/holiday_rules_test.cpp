/*
 * Checks how holiday dates are worked out, from single rules up to the pass over a whole table.
 * Small builders make one record of each type, and the fixture adds them to an in-memory table.
 * Easter and Victoria are called directly, CheckSpecial and WeekDayCalc through the table, and
 * CheckDates last, since it decides what is shown and how many days are left. CheckDates depends
 * on the current day, so each test that calls it first sets that day with a FixedToday. Expected
 * and computed dates are mostly compared as strings, which keeps failures readable.
 */
#include "holidays/holidays.h"

#include "core/crt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A date literal for the case tables, in the order day, month, year, so {5, 4, 2026} is 5 April.
struct Day {
    unsigned day, month, year;
};

// Validity is tested first, so an invalid date gives a word that no real date can match, and its
// parts are never asked for.
std::string Show(TDate d) {
    if (!d.IsValid())
        return "invalid";
    return std::to_string(d.DayOfMonth()) + "/" + std::to_string(d.Month()) + "/" +
           std::to_string(d.Year());
}

// Goes through TDate so that expected and computed dates are formatted by the same code.
std::string Show(Day d) {
    return Show(TDate(d.day, d.month, d.year));
}

// Type 1, the same month and day each year. Fields not set here keep the defaults of a new
// Holiday, which are zero.
Holiday Fixed(const char* name, int month, int day, int notify = 14) {
    Holiday h;
    CopyText(h.name, name);
    h.enabled = 1;
    h.notify_days = static_cast<std::int16_t>(notify);
    h.type = 1;
    h.month = static_cast<std::int16_t>(month);
    h.day = static_cast<std::int16_t>(day);
    return h;
}

// Type 2 reuses the day field for the weekday, 1 for Monday to 7 for Sunday. The week is 1 to 5,
// or -1 for the last one in the month.
Holiday Weekday(const char* name, int month, int weekday, int week, int notify = 14) {
    Holiday h = Fixed(name, month, weekday, notify);
    h.type = 2;
    h.week_of_month = static_cast<std::int16_t>(week);
    return h;
}

// Type 3, where the id alone selects the rule. Ids are eight characters, shorter ones padded with
// blanks, and the caller must pass the padding. The id doubles as the name so that a failure
// message can tell the records apart.
Holiday Special(const char* id, int notify = 14) {
    Holiday h;
    CopyText(h.name, id);
    CopyText(h.id, id);
    h.enabled = 1;
    h.notify_days = static_cast<std::int16_t>(notify);
    h.type = 3;
    return h;
}

// A table filled in the test; the working directory holds no holidays.dat.
class HolidayTable : public ::testing::Test {
protected:
    // The order of these members matters: the table reads holidays.dat from the working directory
    // when it is constructed, so the switch to the empty temporary directory must come before it.
    TempDir dir;
    WorkingDir cwd{dir.path()};
    HolidayClass table;

    // Fills the next slot in place, so references returned earlier stay usable after further
    // calls. There is no bounds check; a test must stay within the hundred records that a table
    // holds.
    Holiday& Add(const Holiday& h) {
        table.Holidays[table.num_holidays] = h;
        return table.Holidays[table.num_holidays++];
    }
};

// Easter Sundays of published tables (the years 1583 to 2400), and beyond them dates that two
// other methods, Gauss's with its century corrections and the epact computation, agree on
// (as they do in every year from 100 to 32767).
TEST(Easter, KnownYears) {
    const Day cases[] = {
        {18, 4, 100},  {19, 4, 325},  {30, 3, 1000}, {10, 4, 1583}, {11, 4, 1700}, {22, 3, 1818},
        {25, 4, 1886}, {25, 4, 1943}, {18, 4, 1954}, {2, 4, 1961},  {19, 4, 1981}, {16, 4, 1995},
        {23, 4, 2000}, {23, 3, 2008}, {24, 4, 2011}, {21, 4, 2019}, {31, 3, 2024}, {20, 4, 2025},
        {5, 4, 2026},  {25, 4, 2038}, {18, 4, 2049}, {19, 4, 2076}, {28, 3, 2100}, {22, 3, 2285},
        {16, 4, 2400}, {13, 4, 3000}, {28, 3, 9999}, {2, 4, 32767},
    };
    for (const Day& c : cases) {
        TDate easter;
        Easter(static_cast<int>(c.year), &easter);
        EXPECT_EQ(Show(easter), Show(c)) << c.year;
    }
}

TEST(Easter, IsASundayFrom22MarchTo25AprilInEveryYear) {
    // Covers the whole range of the date type, so the century corrections are exercised far beyond
    // the known years above.
    for (int year = TDate::kMinYear; year <= static_cast<int>(TDate::kMaxYear); ++year) {
        TDate easter;
        Easter(year, &easter);
        // ASSERT rather than EXPECT, so a broken formula stops at the first bad year instead of
        // reporting thousands.
        ASSERT_EQ(easter.WeekDay(), 7u) << year;
        ASSERT_EQ(static_cast<int>(easter.Year()), year);
        ASSERT_GE(easter, TDate(22, 3, year)) << year;
        ASSERT_LE(easter, TDate(25, 4, year)) << year;
    }
}

TEST(Easter, YearsTheDateTypeDoesNotHoldGiveTheInvalidDate) {
    // 99 and 32768 lie just outside the range at either end. 25 shows that a two-digit year is not
    // taken to mean 2025.
    for (const int year : {-1, 0, 25, 99, 32768}) {
        TDate easter, victoria;
        Easter(year, &easter);
        Victoria(year, &victoria);
        EXPECT_FALSE(easter.IsValid()) << year;
        EXPECT_FALSE(victoria.IsValid()) << year;
    }
}

TEST(Victoria, MondayOnOrBefore24May) {
    // The cases include both extremes: in 2027 the 24th is itself a Monday and is kept, while in
    // 2026 it is a Sunday, so the holiday falls six days earlier, on the 18th.
    const Day cases[] = {{20, 5, 2024}, {19, 5, 2025}, {18, 5, 2026}, {24, 5, 2027}, {22, 5, 2028}};
    for (const Day& c : cases) {
        TDate victoria;
        Victoria(static_cast<int>(c.year), &victoria);
        EXPECT_EQ(Show(victoria), Show(c));
        EXPECT_EQ(victoria.WeekDay(), 1u);
    }
}

// Most of these are fixed distances from Easter. With Easter on 20 April 2025, Good Friday is 2
// days before, Ash Wednesday 46 before, Mardi Gras 47 before and Ascension 39 after. Election day
// is the Tuesday after the first Monday in November, so it is never the 1st.
TEST_F(HolidayTable, SpecialRules) {
    const struct {
        const char* id;
        int year;
        Day date;
        unsigned weekday;
    } cases[] = {
        {"easter  ", 2025, {20, 4, 2025}, 7}, {"goodfri ", 2025, {18, 4, 2025}, 5},
        {"ashwed  ", 2025, {5, 3, 2025}, 3},  {"mardigra", 2025, {4, 3, 2025}, 2},
        {"palmsun ", 2025, {13, 4, 2025}, 7}, {"ascensio", 2025, {29, 5, 2025}, 4},
        {"eastmon ", 2025, {21, 4, 2025}, 1}, {"election", 2024, {5, 11, 2024}, 2},
        {"election", 2025, {4, 11, 2025}, 2}, {"election", 2026, {3, 11, 2026}, 2},
        {"victoria", 2024, {20, 5, 2024}, 1}, {"victoria", 2025, {19, 5, 2025}, 1},
        {"victoria", 2026, {18, 5, 2026}, 1}, {"ascensio", 2049, {27, 5, 2049}, 4},
        {"goodfri ", 1954, {16, 4, 1954}, 5}, {"mardigra", 2076, {3, 3, 2076}, 2},
        {"mardigra", 100, {2, 3, 100}, 2},
    };
    for (const auto& c : cases) {
        // Emptying the table makes Add reuse slot 0, the index passed to CheckSpecial below.
        table.num_holidays = 0;
        Add(Special(c.id));
        TDate date;
        ASSERT_EQ(table.CheckSpecial(0, &date, c.year), 1) << c.id;
        EXPECT_EQ(Show(date), Show(c.date)) << c.id << " " << c.year;
        EXPECT_EQ(date.WeekDay(), c.weekday) << c.id << " " << c.year;
    }
}

TEST_F(HolidayTable, IdsThatNameNoRuleLeaveTheDateAlone) {
    // Matching is exact in case, padding and length.
    for (const char* id : {"easter", "Easter  ", " easter ", "", "victori"})
        Add(Special(id));
    Holiday& cut = Add(Special("easter  "));
    // The id itself is a valid one here; the flag alone must make CheckSpecial refuse it.
    cut.text_cut = true;
    const TDate before(1, 1, 2000);
    for (int curH = 0; curH < table.num_holidays; ++curH) {
        TDate date = before;
        EXPECT_EQ(table.CheckSpecial(curH, &date, 2025), 0) << curH;
        EXPECT_EQ(date, before) << curH;
    }
    TDate date = before;
    // One past the last record and -1 are both refused. The date is compared after the next call,
    // which covers these two as well.
    EXPECT_EQ(table.CheckSpecial(table.num_holidays, &date, 2025), 0);
    EXPECT_EQ(table.CheckSpecial(-1, &date, 2025), 0);

    // A rule that is known but has no date the type can hold in that year.
    table.Holidays[0] = Special("easter  ");
    EXPECT_EQ(table.CheckSpecial(0, &date, 32768), 0);
    EXPECT_EQ(date, before);
}

// Weeks count on from the first such weekday without stopping at the month's end. The first Monday
// of February 2025 is the 3rd, so the fifth is 28 days later, on 3 March. Week -1 stays inside the
// month.
TEST_F(HolidayTable, WeekDayCalc) {
    const struct {
        int week, weekday, month, year;
        Day date;
    } cases[] = {
        {4, 4, 11, 2025, {27, 11, 2025}},  {-1, 1, 5, 2025, {26, 5, 2025}},
        {1, 1, 9, 2025, {1, 9, 2025}},     {5, 4, 5, 2025, {29, 5, 2025}},
        {5, 1, 2, 2025, {3, 3, 2025}}, // only four Mondays: the "fifth" is in March
        {-1, 2, 2, 2000, {29, 2, 2000}},   {-1, 1, 2, 1900, {26, 2, 1900}},
        {-1, 7, 12, 2025, {28, 12, 2025}}, {-1, 3, 12, 2025, {31, 12, 2025}},
        {5, 3, 12, 2025, {31, 12, 2025}},  {5, 4, 12, 2025, {1, 1, 2026}},
    };
    for (const auto& c : cases) {
        TDate date;
        table.WeekDayCalc(c.week, c.weekday, c.month, c.year, &date);
        EXPECT_EQ(Show(date), Show(c.date)) << c.week << " " << c.weekday << " " << c.month;
    }
}

TEST_F(HolidayTable, WeekDayCalcGivesTheInvalidDateForImpossibleArguments) {
    const struct {
        int week, weekday, month, year;
    } cases[] = {
        {0, 1, 5, 2025},  {6, 1, 5, 2025},   {-2, 1, 5, 2025}, {1, 0, 5, 2025},
        {1, 8, 5, 2025},  {1, 1, 0, 2025},   {1, 1, 13, 2025}, {1, 1, 5, 99},
        {1, 1, 5, 32768}, {5, 4, 12, 32767}, // would lie in January 32768
    };
    for (const auto& c : cases) {
        // Starts as a valid date, so the test passes only if WeekDayCalc overwrites it.
        // CheckSpecial differs: on failure it leaves the caller's date alone.
        TDate date(1, 1, 2000);
        table.WeekDayCalc(c.week, c.weekday, c.month, c.year, &date);
        EXPECT_FALSE(date.IsValid())
            << c.week << " " << c.weekday << " " << c.month << " " << c.year;
    }
}

// What a shown record says of its date: "Sunday 5/4/2026".
std::string ShownDate(const Holiday& h) {
    return std::string(h.day_name) + " " +
           Show(Day{unsigned(h.t_day), unsigned(h.t_month), unsigned(h.t_year)});
}

struct DueCase {
    const char* what;
    Holiday holiday;
    Day today;
    int showall;
    int shown;
    // Compared even when the record is not shown, because the count is stored before or regardless
    // of the notice test.
    int days_left;
    const char* date; // checked when shown
};

// A holiday is shown when days_left is at most notify_days, or whenever showall is set. On 15
// April 2025 Easter is 5 days off, so notice 5 shows it and notice 4 does not. A date already past
// moves to the next year: from 22 April 2025, Easter is 5 April 2026, 348 days away.
TEST_F(HolidayTable, CheckDates) {
    const DueCase cases[] = {
        {"Easter passed", Special("easter  ", 365), {22, 4, 2025}, 0, 1, 348, "Sunday 5/4/2026"},
        {"Easter, notice 5", Special("easter  ", 5), {15, 4, 2025}, 0, 1, 5, "Sunday 20/4/2025"},
        {"Easter, notice 4", Special("easter  ", 4), {15, 4, 2025}, 0, 0, 5, ""},
        {"the same, all", Special("easter  ", 4), {15, 4, 2025}, 1, 1, 5, "Sunday 20/4/2025"},
        {"Christmas", Fixed("Christmas", 12, 25), {26, 12, 2025}, 1, 1, 364, "Friday 25/12/2026"},
        {"today, notice 0", Fixed("NY", 1, 1, 0), {1, 1, 2025}, 0, 1, 0, "Wednesday 1/1/2025"},
        {"tomorrow, notice 0", Fixed("NY", 1, 1, 0), {31, 12, 2024}, 0, 0, 1, ""},
        {"today, notice -1", Fixed("NY", 1, 1, -1), {1, 1, 2025}, 0, 0, 0, ""},
        {"all, notice -1", Fixed("NY", 1, 1, -1), {1, 1, 2025}, 1, 1, 0, "Wednesday 1/1/2025"},
        {"4th Thursday", Weekday("T", 11, 4, 4), {20, 11, 2025}, 0, 1, 7, "Thursday 27/11/2025"},
        {"last Monday", Weekday("M", 5, 1, -1), {27, 5, 2025}, 1, 1, 363, "Monday 25/5/2026"},
        {"election 2024", Special("election"), {1, 11, 2024}, 0, 1, 4, "Tuesday 5/11/2024"},
        {"election passed", Special("election"), {5, 11, 2025}, 1, 1, 363, "Tuesday 3/11/2026"},
        {"ascension", Special("ascensio"), {29, 5, 2025}, 0, 1, 0, "Thursday 29/5/2025"},
        {"Victoria 2026", Special("victoria"), {1, 1, 2026}, 1, 1, 137, "Monday 18/5/2026"},
        {"after Victoria", Special("victoria"), {25, 5, 2026}, 1, 1, 364, "Monday 24/5/2027"},
    };
    for (const DueCase& c : cases) {
        FixedToday today(c.today.day, c.today.month, c.today.year);
        table.num_holidays = 0;
        Add(c.holiday);
        table.CheckDates(c.showall);
        const Holiday& h = table.Holidays[0];
        EXPECT_EQ(h.show_holiday, c.shown) << c.what;
        EXPECT_EQ(h.days_left, c.days_left) << c.what;
        if (c.shown) {
            EXPECT_EQ(ShownDate(h), c.date) << c.what;
        }
    }
}

// The search may have to look eight years ahead: 2100 is not a leap year, so after 29 February
// 2096 the next one is in 2104.
TEST_F(HolidayTable, TwentyNinthOfFebruaryFallsInTheNextLeapYear) {
    const struct {
        Day today;
        int days_left;
        Day date;
    } cases[] = {
        {{29, 2, 2024}, 0, {29, 2, 2024}},    {{1, 3, 2024}, 1460, {29, 2, 2028}},
        {{15, 1, 2025}, 1140, {29, 2, 2028}}, {{1, 3, 2096}, 2920, {29, 2, 2104}},
        {{15, 1, 2097}, 2600, {29, 2, 2104}}, {{1, 1, 2100}, 1519, {29, 2, 2104}},
    };
    for (const auto& c : cases) {
        FixedToday today(c.today.day, c.today.month, c.today.year);
        table.num_holidays = 0;
        Add(Fixed("Leap Day", 2, 29));
        table.CheckDates(1);
        const Holiday& h = table.Holidays[0];
        ASSERT_EQ(h.show_holiday, 1) << Show(c.today);
        EXPECT_EQ(h.days_left, c.days_left) << Show(c.today);
        EXPECT_EQ(Show(Day{unsigned(h.t_day), unsigned(h.t_month), unsigned(h.t_year)}),
                  Show(c.date));
    }
}

TEST_F(HolidayTable, SwitchedOffHolidaysKeepWhatTheyHad) {
    FixedToday today(15, 4, 2025);
    Holiday off = Special("easter  ", 365);
    off.enabled = 0;
    // Set on purpose, to prove that the pass clears this flag. The other values match nothing the
    // rules would compute, so any rewrite would be noticed.
    off.show_holiday = 1;
    off.days_left = 77;
    off.t_day = 3;
    off.t_month = 4;
    off.t_year = 1999;
    CopyText(off.day_name, "Saturday");
    Add(off);
    Holiday& on = Add(Special("easter  ", 365));
    on.enabled = 2; // any non-zero value switches it on
    // Showall overrides the notice days but not the switch.
    for (const int showall : {0, 1}) {
        table.CheckDates(showall);
        const Holiday& h = table.Holidays[0];
        EXPECT_EQ(h.show_holiday, 0);
        EXPECT_EQ(h.days_left, 77);
        EXPECT_EQ(h.t_day, 3);
        EXPECT_EQ(h.t_month, 4);
        EXPECT_EQ(h.t_year, 1999);
        EXPECT_STREQ(h.day_name, "Saturday");
        EXPECT_EQ(table.Holidays[1].show_holiday, 1);
        EXPECT_EQ(table.Holidays[1].days_left, 5);
    }
}

// A damaged table: each bad record stays unshown with its computed fields as they were, and
// the sound records between them come out right.
TEST_F(HolidayTable, DamagedRecordsAreNeverShown) {
    FixedToday today(15, 4, 2025);
    const auto with_type = [](Holiday h, int type) {
        h.type = static_cast<std::int16_t>(type);
        return h;
    };
    // CheckDates honours this flag whatever the type, so the list below uses it on a fixed date
    // too.
    const auto cut = [](Holiday h) {
        h.text_cut = true;
        return h;
    };
    const Holiday damaged[] = {
        with_type(Fixed("type 0", 5, 1), 0),
        with_type(Fixed("type 4", 5, 1), 4),
        with_type(Fixed("type -1", 5, 1), -1),
        Special("Easter  "),
        Special("easter"),
        with_type(Special("election"), 1), // an id means nothing to a fixed date
        Fixed("month 0", 0, 1),
        Fixed("month 13", 13, 1),
        Fixed("day 0", 5, 0),
        Fixed("day 32", 5, 32),
        Fixed("31 April", 4, 31),
        Fixed("30 February", 2, 30),
        Weekday("weekday 0", 5, 0, 1),
        Weekday("weekday 9", 5, 9, 1),
        Weekday("week 0", 5, 1, 0),
        Weekday("week 7", 5, 1, 7),
        Weekday("week -2", 5, 1, -2),
        Weekday("month 13", 13, 1, 1),
        cut(Special("easter  ")),
        cut(Fixed("cut text", 5, 1)),
    };
    for (const Holiday& bad : damaged) {
        Holiday& h = Add(bad);
        // The longest possible notice, together with showall, leaves the damage as the only reason
        // for a record to stay hidden.
        h.notify_days = 32767;
        h.show_holiday = 1;
        h.days_left = -9;
        h.t_day = 40;
        h.t_month = 13;
        h.t_year = -1;
        CopyText(h.day_name, "Noday");
        // Puts a sound record after each bad one, so bad records have even indexes and sound ones
        // odd, which the checking loop relies on. 16 April is one day after the fixed today.
        Add(Fixed("sound", 4, 16, 1));
    }
    table.CheckDates(1);
    for (int curH = 0; curH < table.num_holidays; curH += 2) {
        const Holiday& h = table.Holidays[curH];
        EXPECT_EQ(h.show_holiday, 0) << h.name;
        EXPECT_EQ(h.days_left, -9) << h.name;
        EXPECT_EQ(h.t_day, 40) << h.name;
        EXPECT_EQ(h.t_month, 13) << h.name;
        EXPECT_EQ(h.t_year, -1) << h.name;
        EXPECT_STREQ(h.day_name, "Noday") << h.name;
        const Holiday& next = table.Holidays[curH + 1];
        EXPECT_EQ(next.show_holiday, 1) << "after " << h.name;
        EXPECT_EQ(next.days_left, 1) << "after " << h.name;
        EXPECT_STREQ(next.day_name, "Wednesday") << "after " << h.name;
    }
}

// Past the last year the date type holds there is no next date to give.
TEST_F(HolidayTable, NoNextDateAfterTheLastYear) {
    FixedToday today(31, 12, 32767);
    Holiday& new_year = Add(Fixed("New Year", 1, 1));
    new_year.days_left = 12;
    Holiday& easter = Add(Special("easter  "));
    easter.days_left = 12;
    // The counterpart to the two above: its date is today, still within the last year, so it is
    // shown with 0 days left.
    Holiday& eve = Add(Fixed("New Year's Eve", 12, 31));
    table.CheckDates(1);
    EXPECT_EQ(new_year.show_holiday, 0);
    EXPECT_EQ(new_year.days_left, 12);
    EXPECT_EQ(easter.show_holiday, 0);
    EXPECT_EQ(easter.days_left, 12);
    EXPECT_EQ(eve.show_holiday, 1);
    EXPECT_EQ(eve.days_left, 0);
    EXPECT_EQ(eve.t_year, 32767);
}

} // namespace
