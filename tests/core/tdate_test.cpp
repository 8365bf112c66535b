/*
 * Checks a calendar date class: which dates exist, its day numbers, weekdays, arithmetic and month
 * lengths. Expected values are written out in the tests, except for one walk over two centuries
 * that checks the class's operations against each other. An impossible date has day number 0, so
 * the tests make their invalid date from that number. A date built without arguments is today's,
 * which is why one test replaces the program's today for a short scope.
 */
#include "core/clock.h"
#include "core/tdate.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
    unsigned day, month, year;
    bool valid;
};

TEST(TDate, TellsRealDatesFromImpossibleOnes) {
    // Valid years run from 100 to 32767. The lower end is 100 because a smaller year is read as
    // one of the 1900s, so the year 99 cannot be written.
    const DateCase cases[] = {
        {29, 2, 1996, true},  {29, 2, 1995, false},  {29, 2, 2000, true},  {29, 2, 1900, false},
        {31, 4, 1995, false}, {30, 4, 1995, true},   {31, 12, 1999, true}, {0, 1, 2000, false},
        {32, 1, 2000, false}, {1, 0, 2000, false},   {1, 13, 2000, false}, {40, 3, 1995, false},
        {1, 1, 100, true},    {31, 12, 32767, true}, {1, 1, 32768, false}, {1, 1, 65535, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDate(c.day, c.month, c.year).IsValid(), c.valid)
            << c.day << "/" << c.month << "/" << c.year;
    EXPECT_EQ(TDate(31, 4, 1995).Julnum(), 0u);
}

TEST(TDate, ReadsTwoDigitYearsAsTheNineteenHundreds) {
    EXPECT_EQ(TDate(15, 3, 95), TDate(15, 3, 1995));
    EXPECT_EQ(TDate(1, 1, 0), TDate(1, 1, 1900));
    EXPECT_EQ(TDate(31, 12, 99).Year(), 1999u);
    EXPECT_FALSE(TDate(29, 2, 0).IsValid()); // 1900 was a common year
}

TEST(TDate, UsesJulianDayNumbers) {
    // The two numbers differ by 1753 days: 292 from 15 March 1995 to the new year, 366 for 1996
    // and 3 * 365 for 1997 to 1999.
    EXPECT_EQ(TDate(1, 1, 2000).Julnum(), 2451545u);
    EXPECT_EQ(TDate(15, 3, 1995).Julnum(), 2449792u);
    EXPECT_EQ(TDate::FromJulnum(2451545), TDate(1, 1, 2000));
    EXPECT_FALSE(TDate::FromJulnum(0).IsValid());
}

TEST(TDate, WeekdaysAndNames) {
    EXPECT_EQ(TDate(15, 3, 1995).WeekDay(), 3u); // a Wednesday
    EXPECT_EQ(TDate(21, 12, 2026).WeekDay(), 1u);
    EXPECT_EQ(TDate(1, 1, 2000).WeekDay(), 6u);
    EXPECT_EQ(TDate(2, 1, 2000).WeekDay(), 7u);
    EXPECT_STREQ(TDate::DayName(1), "Monday");
    EXPECT_STREQ(TDate::DayName(7), "Sunday");
    EXPECT_STREQ(TDate::MonthName(1), "January");
    EXPECT_STREQ(TDate::MonthName(12), "December");
    // The numbers just outside 1 to 7 and 1 to 12 give a null pointer, so a caller must check
    // before using the name as text.
    EXPECT_EQ(TDate::DayName(0), nullptr);
    EXPECT_EQ(TDate::DayName(8), nullptr);
    EXPECT_EQ(TDate::MonthName(0), nullptr);
    EXPECT_EQ(TDate::MonthName(13), nullptr);
}

TEST(TDate, EveryDayOfTwoCenturiesRoundTrips) {
    TDate d(1, 1, 1900);
    unsigned weekday = d.WeekDay();
    const TDate end(1, 1, 2100);
    for (int n = 0; d < end; ++n) {
        const TDate rebuilt(d.DayOfMonth(), d.Month(), d.Year());
        ASSERT_EQ(rebuilt, d) << n;
        const TDate next = d + 1;
        ASSERT_EQ(next - d, 1);
        // Counted without asking the date: 3 becomes 4, and 7 becomes 7 % 7 + 1 = 1, Monday after
        // Sunday.
        weekday = weekday % 7 + 1;
        ASSERT_EQ(next.WeekDay(), weekday);
        // Both sides must agree, true or false: a first of the month follows the last day of a
        // month and no other day.
        ASSERT_EQ(next.DayOfMonth() == 1,
                  d.DayOfMonth() == TDate::DaysInMonth(d.Month(), d.Year()));
        d = next;
    }
    EXPECT_EQ(end - TDate(1, 1, 1900), 200 * 365 + 49); // 1900 was no leap year, 2000 was
}

TEST(TDate, ArithmeticAndComparison) {
    EXPECT_EQ(TDate(31, 12, 1995) + 1, TDate(1, 1, 1996));
    EXPECT_EQ(TDate(1, 3, 1996) - 1, TDate(29, 2, 1996));
    EXPECT_EQ(TDate(1, 1, 2100) - TDate(15, 3, 1995), 38278);
    EXPECT_EQ(TDate(1, 1, 1900) - TDate(15, 3, 1995), -34771);

    const TDate invalid = TDate::FromJulnum(0);
    // An invalid date sorts before the earliest valid one.
    EXPECT_LT(invalid, TDate(1, 1, 100));
    // Day number 0 plus 5 must not turn into day number 5; arithmetic on an invalid date stays
    // invalid.
    EXPECT_FALSE((invalid + 5).IsValid());
    EXPECT_FALSE((TDate(31, 12, 32767) + 1).IsValid());
    EXPECT_FALSE((TDate(1, 1, 100) - 1).IsValid());
    EXPECT_EQ(invalid.WeekDay(), 0u);
    EXPECT_EQ(invalid.Year(), 0u);
}

TEST(TDate, MonthLengths) {
    EXPECT_EQ(TDate::DaysInMonth(2, 1996), 29u);
    EXPECT_EQ(TDate::DaysInMonth(2, 1900), 28u);
    EXPECT_EQ(TDate::DaysInMonth(2, 2000), 29u);
    EXPECT_EQ(TDate::DaysInMonth(4, 1995), 30u);
    EXPECT_EQ(TDate::DaysInMonth(12, 1995), 31u);
    EXPECT_EQ(TDate::DaysInMonth(13, 1995), 0u);
    EXPECT_EQ(TDate::DaysInMonth(1, 40000), 0u);
}

TEST(ProgramClock, TestsSetTodayAndTheDefaultDateFollows) {
    {
        // The inner braces end this object's life before the last check, which needs the real
        // clock.
        FixedToday today(15, 3, 1995);
        EXPECT_EQ(TDate(), TDate(15, 3, 1995));
        EXPECT_EQ(ProgramClock::Today(), TDate(15, 3, 1995));
    }
    EXPECT_TRUE(TDate().IsValid()); // the system clock again
}

TEST(TDateYears, LeapYearsAndStoredYears) {
    const struct {
        long year;
        bool leap;
    } leap[] = {{1900, false}, {1996, true},  {2000, true}, {2024, true},
                {2025, false}, {2100, false}, {2400, true}};
    for (const auto& c : leap)
        EXPECT_EQ(TDate::IsLeapYear(c.year), c.leap) << c.year;
    const struct {
        // 100 is the first stored year taken as it stands; 99 still gets 1900 added.
        unsigned stored, full;
    } years[] = {{0, 1900}, {60, 1960}, {99, 1999}, {100, 100}, {1960, 1960}, {2027, 2027}};
    for (const auto& c : years)
        EXPECT_EQ(TDate::FullYear(c.stored), c.full) << c.stored;
}

} // namespace
