/*
 * Runs CheckDates over small event lists under a fixed today and compares what it writes into each
 * event: days left, whether the event is due, the weekday and the age. Most cases are table rows
 * that pass through Check, which builds a list of one event per row. The later tests build their
 * own lists, to see which stored fields CheckDates changes, how it treats disabled and damaged
 * events beside good ones, and which flag wins when several are set. Today must be fixed before
 * CheckDates is called, since the results are counted from it.
 */
#include "events/events.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using R = Event::Recurrence;

// One row holds the event, the day it is looked at and the expected outcome. A year of 0 stands
// for an event without a year, and monthly rows also leave the month at 0 because only their day
// matters. An age of -1 means that no age applies.
struct Expect {
    const char* what;
    R kind;
    unsigned day, month, year;
    int notice;
    // today
    unsigned td, tm, ty;
    int showall;
    // what the computation should find
    int days_left;
    int due;
    const char* day_name;
    int age;
};

void Check(const Expect& c) {
    // This object has to outlive the CheckDates call below, or days_left would be counted from the
    // real date.
    FixedToday today(c.td, c.tm, c.ty);
    Events list;
    list.Add(MakeEvent(c.kind, c.day, c.month, c.year, c.notice, c.what, "Birthday"));
    CheckDates(&list, c.showall);
    const Event& e = *list[0];
    EXPECT_EQ(e.days_left, c.days_left) << c.what;
    EXPECT_EQ(e.show_event, c.due) << c.what;
    // Weekday and age are compared only for due events; in rows that are not due, the "" and -1
    // are placeholders that nothing checks.
    if (c.due) {
        EXPECT_STREQ(e.day_name, c.day_name) << c.what;
        EXPECT_EQ(e.event_age, c.age) << c.what;
    }
}

// Yearly 10 March has passed on 15 March 1995, so it is counted to 10 March 1996: 366 days to 15
// March 1996, less 5, is 361. That exceeds the notice of 14, so only show all makes it due, with
// age 1996 - 1960 = 36. Monthly 31 from 15 April skips to 31 May: 15 + 31 = 46.
TEST(CheckDates, WorkedExamples) {
    const Expect cases[] = {
        {"yearly 20 March 1960", R::kYearly, 20, 3, 1960, 14, 15, 3, 1995, 0, 5, 1, "Monday", 35},
        {"yearly 10 March 1960", R::kYearly, 10, 3, 1960, 14, 15, 3, 1995, 0, 361, 0, "", -1},
        {"the same, show all", R::kYearly, 10, 3, 1960, 14, 15, 3, 1995, 1, 361, 1, "Sunday", 36},
        {"yearly 15 March, no year", R::kYearly, 15, 3, 0, 14, 15, 3, 1995, 0, 0, 1, "Wednesday",
         -1},
        {"monthly day 10", R::kMonthly, 10, 0, 0, 14, 15, 3, 1995, 0, 26, 0, "", -1},
        {"monthly day 29", R::kMonthly, 29, 0, 0, 14, 15, 3, 1995, 0, 14, 1, "Wednesday", -1},
        {"one-time 1 March 1995", R::kOnce, 1, 3, 1995, 14, 15, 3, 1995, 0, -14, 1, "Wednesday",
         -1},
        {"monthly 31 from 15 April", R::kMonthly, 31, 0, 0, 14, 15, 4, 1995, 0, 46, 0, "", -1},
        {"monthly 5 from 20 December", R::kMonthly, 5, 0, 0, 30, 20, 12, 1995, 0, 16, 1, "Friday",
         -1},
    };
    for (const auto& c : cases)
        Check(c);
}

// An event is due when its days left do not exceed its notice days: 14 against 14 is due, 15 is
// not. A one-time event in the past passes the same test, since -3 is below 0, while a notice of
// -5 keeps out an event 3 days ahead. The age is the one reached on the date counted to, so the
// day after an anniversary it is already next year's, 36 instead of 35.
TEST(CheckDates, EdgesOfTheDueTest) {
    const Expect cases[] = {
        {"one-time 3 days past, 0 notice", R::kOnce, 12, 3, 1995, 0, 15, 3, 1995, 0, -3, 1,
         "Sunday", -1},
        {"0 notice, on the day", R::kYearly, 15, 3, 1990, 0, 15, 3, 1995, 0, 0, 1, "Wednesday", 5},
        {"0 notice, the day before", R::kYearly, 16, 3, 1990, 0, 15, 3, 1995, 0, 1, 0, "", -1},
        {"exactly notice days ahead", R::kYearly, 29, 3, 1990, 14, 15, 3, 1995, 0, 14, 1,
         "Wednesday", 5},
        {"one day more", R::kYearly, 30, 3, 1990, 14, 15, 3, 1995, 0, 15, 0, "", -1},
        {"negative notice days", R::kYearly, 18, 3, 1990, -5, 15, 3, 1995, 0, 3, 0, "", -1},
        {"anniversary today: new age", R::kYearly, 15, 3, 1960, 14, 15, 3, 1995, 0, 0, 1,
         "Wednesday", 35},
        {"day after: next year's age", R::kYearly, 14, 3, 1960, 14, 15, 3, 1995, 1, 365, 1,
         "Thursday", 36},
        {"monthly 15 on 16 December", R::kMonthly, 15, 0, 0, 40, 16, 12, 1995, 0, 30, 1, "Monday",
         -1},
        {"monthly 31 on 10 April", R::kMonthly, 31, 0, 0, 60, 10, 4, 1995, 0, 51, 1, "Wednesday",
         -1},
        {"monthly 31 on 10 May", R::kMonthly, 31, 0, 0, 60, 10, 5, 1995, 0, 21, 1, "Wednesday", -1},
        {"monthly 30 on 10 February", R::kMonthly, 30, 0, 0, 60, 10, 2, 1995, 0, 48, 1, "Thursday",
         -1},
        {"monthly today", R::kMonthly, 15, 0, 0, 0, 15, 3, 1995, 0, 0, 1, "Wednesday", -1},
    };
    for (const auto& c : cases)
        Check(c);
}

// The two kinds differ on purpose in the expected numbers. Yearly 29 February seen from 15 January
// 1995 falls on the 28th, 16 + 28 = 44 days away. Monthly 30 seen from 31 January 1995 is not
// moved to 28 February but waits for 30 March, 28 + 30 = 58 days away.
TEST(CheckDates, DaysThatAMonthLacks) {
    const Expect cases[] = {
        // A yearly event falls on the last day of the month in a year that lacks its day.
        {"29 February 1960 in 1995", R::kYearly, 29, 2, 1960, 400, 15, 1, 1995, 0, 44, 1, "Tuesday",
         35},
        {"29 February 1960 in 1996", R::kYearly, 29, 2, 1960, 400, 15, 1, 1996, 0, 45, 1,
         "Thursday", 36},
        {"31 April, no year", R::kYearly, 31, 4, 0, 400, 15, 3, 1995, 0, 46, 1, "Sunday", -1},
        {"30 February, no year", R::kYearly, 30, 2, 0, 400, 15, 2, 1996, 0, 14, 1, "Thursday", -1},
        {"28 Feb clamp is today", R::kYearly, 29, 2, 0, 0, 28, 2, 1995, 0, 0, 1, "Tuesday", -1},
        {"clamped day passed: next year", R::kYearly, 31, 4, 0, 0, 1, 5, 1995, 1, 365, 1, "Tuesday",
         -1},
        // A monthly event goes on to the next month that has its day.
        {"monthly 30 on 31 January", R::kMonthly, 30, 0, 0, 100, 31, 1, 1995, 0, 58, 1, "Thursday",
         -1},
        {"monthly 29 on 30 January 1995", R::kMonthly, 29, 0, 0, 100, 30, 1, 1995, 0, 58, 1,
         "Wednesday", -1},
        {"monthly 29 on 30 January 1996", R::kMonthly, 29, 0, 0, 100, 30, 1, 1996, 0, 30, 1,
         "Thursday", -1},
        {"monthly 31 on 1 February", R::kMonthly, 31, 0, 0, 100, 1, 2, 1995, 0, 58, 1, "Friday",
         -1},
    };
    for (const auto& c : cases)
        Check(c);
}

// Short years count from 1900, so 60 gives age 35 and 5 gives age 90 in 1995. A one-time event
// without a year is taken as 1900 and is therefore long past, yet still due.
TEST(CheckDates, FarDatesAndShortYears) {
    const Expect cases[] = {
        {"one-time, no year (1900)", R::kOnce, 1, 1, 0, 14, 15, 3, 1995, 0, -34771, 1, "Monday",
         -1},
        {"one-time in 2100", R::kOnce, 1, 1, 2100, 14, 15, 3, 1995, 1, 38278, 1, "Friday", -1},
        {"two-digit year: born 1960", R::kYearly, 20, 3, 60, 14, 15, 3, 1995, 0, 5, 1, "Monday",
         35},
        {"one-digit year: 1905", R::kYearly, 20, 3, 5, 14, 15, 3, 1995, 0, 5, 1, "Monday", 90},
    };
    for (const auto& c : cases)
        Check(c);
}

TEST(CheckDates, MonthlyEventsKeepTheirNextMonthAndYear) {
    FixedToday today(20, 12, 1995);
    Events list;
    // With 0 notice days the event is 16 days off and not due, but its next month and year are
    // written all the same.
    list.Add(MakeEvent(R::kMonthly, 5, 0, 0, 0, "Rent", "Bill"));
    CheckDates(&list, 0);
    EXPECT_EQ(list[0]->Month, 1);
    EXPECT_EQ(list[0]->Year, 1996);
    EXPECT_EQ(list[0]->show_event, 0);
    // one-time and yearly events never change their date
    list.Add(MakeEvent(R::kYearly, 1, 2, 1960, 0, "Anna", "Birthday"));
    list.Add(MakeEvent(R::kOnce, 1, 2, 1990, 0, "Old", "Meeting"));
    CheckDates(&list, 1);
    // Month and year are packed into one number, so a single comparison covers both: 2 * 10000 +
    // 1960 = 21960.
    EXPECT_EQ(list[1]->Month * 10000 + list[1]->Year, 21960);
    EXPECT_EQ(list[2]->Month * 10000 + list[2]->Year, 21990);
}

TEST(CheckDates, ADisabledEventIsNeverDueAndKeepsItsFields) {
    FixedToday today(15, 3, 1995);
    Events list;
    list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
    CheckDates(&list, 0);
    ASSERT_EQ(list[0]->show_event, 1);
    // The event was due a moment ago, so the 0 expected below shows that CheckDates clears
    // show_event for a disabled event instead of skipping it altogether.
    list[0]->disable = 1;
    {
        // Two days later the count would be 3, so the 5 expected below proves that the old value
        // was kept.
        FixedToday later(17, 3, 1995);
        CheckDates(&list, 1);
    }
    EXPECT_EQ(list[0]->show_event, 0);
    EXPECT_EQ(list[0]->days_left, 5);
    EXPECT_EQ(list[0]->event_age, 35);
    EXPECT_STREQ(list[0]->day_name, "Monday");
}

TEST(CheckDates, DamagedRecordsAreNeverDueAndDisturbNoOther) {
    FixedToday today(15, 3, 1995);
    Events list;
    auto no_flags = MakeEvent(R::kNone, 20, 3, 1960, 14, "none", "x");
    auto month13 = MakeEvent(R::kYearly, 20, 13, 1960, 14, "m13", "x");
    auto month0 = MakeEvent(R::kYearly, 20, 0, 1960, 14, "m0", "x");
    auto day40 = MakeEvent(R::kMonthly, 40, 0, 0, 14, "d40", "x");
    // A yearly event without a year may name a day its month lacks, such as 31 April, but day 0 is
    // not brought into range.
    auto day0 = MakeEvent(R::kYearly, 0, 3, 0, 14, "d0", "x");
    auto impossible_once = MakeEvent(R::kOnce, 31, 4, 1995, 14, "31/4", "x");
    list.Add(std::move(no_flags));
    list.Add(std::move(month13));
    list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
    list.Add(std::move(month0));
    list.Add(std::move(day40));
    list.Add(std::move(day0));
    list.Add(std::move(impossible_once));
    // Show all is on, so a damaged event cannot be missing merely because it is too far ahead.
    CheckDates(&list, 1);
    for (int i = 0; i < list.GetItemsInContainer(); ++i)
        EXPECT_EQ(list[i]->show_event, i == 2 ? 1 : 0) << list[i]->name;
    EXPECT_EQ(list[2]->days_left, 5);
    EXPECT_EQ(list[4]->Month, 0); // a monthly event with no next date keeps its fields
}

TEST(CheckDates, TheFirstOfSeveralRecurrenceFlagsHolds) {
    FixedToday today(15, 3, 1995);
    Events list;
    // One-time comes before monthly, and monthly before yearly. Read as yearly, this event would
    // be 352 days ahead, on 1 March 1996.
    auto once_and_yearly = MakeEvent(R::kOnce, 1, 3, 1995, 0, "a", "x");
    once_and_yearly->yearly = 1;
    auto monthly_and_yearly = MakeEvent(R::kMonthly, 20, 1, 1990, 14, "b", "x");
    monthly_and_yearly->yearly = 1;
    list.Add(std::move(once_and_yearly));
    list.Add(std::move(monthly_and_yearly));
    CheckDates(&list, 0);
    EXPECT_EQ(list[0]->days_left, -14); // one-time, not next year's 1 March
    EXPECT_EQ(list[0]->event_age, -1);
    EXPECT_EQ(list[1]->days_left, 5); // the 20th of this month, not 20 January
    EXPECT_EQ(list[1]->Month, 3);
}

} // namespace
