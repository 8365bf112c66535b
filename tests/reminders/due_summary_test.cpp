/*
 * Checks the headline and the lines of text made from events and holidays that fall due. Each test
 * fixes today at 15 March 1995, builds its lists in memory and runs CheckDates on the events
 * before MakeDueSummary, so the expected days and ages follow from the dates in the test. Together
 * the tests cover the wording of a line, what is left out, the order of the lines and the point
 * where names give way to a count.
 */
#include "reminders/due_summary.h"

#include "core/crt.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using R = Event::Recurrence;

// A holiday table with nothing read from disk.
HolidayClass EmptyTable() {
    // The table is constructed while the working directory is an empty folder, so there is no file
    // there for it to pick up. cwd is declared after dir and is therefore destroyed first, before
    // the folder goes.
    TempDir dir;
    WorkingDir cwd(dir.path());
    return HolidayClass();
}

// Fills the next free slot and raises num_holidays with it. Tests call it before the table's
// CheckDates, so that the new entry is checked too.
void AddFixedHoliday(HolidayClass* table, const char* name, unsigned day, unsigned month,
                     int notice_days) {
    Holiday& h = table->Holidays[table->num_holidays++];
    CopyText(h.name, name);
    h.enabled = 1;
    h.notify_days = static_cast<std::int16_t>(notice_days);
    h.type = 1;
    h.month = static_cast<std::int16_t>(month);
    h.day = static_cast<std::int16_t>(day);
}

TEST(DueSummary, EachKindOfEventReadsAsALine) {
    FixedToday today(15, 3, 1995);
    const struct {
        R kind;
        // A year of 0 means unknown and gives no age, as for Bob. Anna's 1960 gives 1995 - 1960 =
        // 35, while Baby's 1995 would give 0 and shows none. Monthly events use only the day.
        unsigned day, month, year;
        const char* name;
        // The type decides the wording: a birthday, anniversary or wedding becomes a possessive,
        // Car follows the name in brackets, and Bill and Meeting are left out. The stored spelling
        // Aniversary is matched and comes out as anniversary.
        const char* type;
        const char* summary;
        const char* body;
    } cases[] = {
        {R::kYearly, 15, 3, 1960, "Anna", "Birthday", "1 due today", "Anna's birthday today (35)"},
        {R::kYearly, 16, 3, 0, "Bob", "Birthday", "1 coming up", "Bob's birthday tomorrow"},
        {R::kYearly, 20, 3, 1995, "Baby", "Birthday", "1 coming up", "Baby's birthday in 5 days"},
        {R::kMonthly, 17, 0, 0, "Rent", "Bill", "1 coming up", "Rent in 2 days"},
        {R::kOnce, 18, 3, 1995, "Dentist", "Meeting", "1 coming up", "Dentist in 3 days"},
        {R::kYearly, 15, 3, 1970, "Mum & Dad", "Aniversary", "1 due today",
         "Mum & Dad's anniversary today (25)"},
        {R::kYearly, 16, 3, 1990, "Kim and Lee", "wedding", "1 coming up",
         "Kim and Lee's wedding tomorrow (5)"},
        {R::kOnce, 15, 3, 1995, "MOT", "Car", "1 due today", "MOT (Car) today"},
        {R::kOnce, 15, 3, 1995, "Call home", "", "1 due today", "Call home today"},
        {R::kYearly, 15, 3, 0, "", "Birthday", "1 due today", "A birthday today"},
        {R::kYearly, 15, 3, 0, "", "Car", "1 due today", "Car today"},
        // cp1252 bytes: e with diaeresis, the euro sign.
        {R::kYearly, 15, 3, 0, "Zo\xEB", "Birthday", "1 due today", "Zo\xC3\xAB's birthday today"},
        {R::kMonthly, 15, 0, 0, "Gas \x80", "Bill", "1 due today", "Gas \xE2\x82\xAC today"},
    };
    const HolidayClass holidays = EmptyTable();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events events;
        events.Add(MakeEvent(c.kind, c.day, c.month, c.year, 14, c.name, c.type));
        CheckDates(&events, 0);
        const DueSummary due = MakeDueSummary(events, holidays);
        EXPECT_EQ(due.summary, c.summary);
        EXPECT_EQ(due.body, c.body);
    }
}

TEST(DueSummary, NothingDueGivesNoText) {
    FixedToday today(15, 3, 1995);
    Events events;
    // 30 March is 15 days off, one more than the 14 days of notice.
    events.Add(MakeEvent(R::kYearly, 30, 3, 1960, 14, "Beyond notice", "Birthday"));
    events.Add(MakeEvent(R::kOnce, 10, 3, 1995, 14, "Past", "Meeting"));
    auto off = MakeEvent(R::kYearly, 15, 3, 1960, 14, "Disabled", "Birthday");
    off->disable = 1;
    events.Add(std::move(off));
    HolidayClass holidays = EmptyTable();
    // 1 May is 47 days off, far beyond its 7 days of notice, so even Show All must not bring it
    // into the text.
    AddFixedHoliday(&holidays, "Far Day", 1, 5, 7);
    holidays.CheckDates(0);
    for (int showall : {0, 1}) {
        SCOPED_TRACE(showall);
        CheckDates(&events, showall);
        holidays.CheckDates(showall);
        const DueSummary due = MakeDueSummary(events, holidays);
        EXPECT_EQ(due.summary, "");
        EXPECT_EQ(due.body, "");
    }
}

// Seven items are due: Anna and Ides Day today, then Dentist and Later Day in 1 day, Spring Day in
// 3, Rent in 10 and Ben in 13. Past five items only four are named and the fifth line counts the
// rest, 7 - 4 = 3. On the same day events stand before holidays.
TEST(DueSummary, TodayFirstThenByDaysLeftAndACountPastFive) {
    FixedToday today(15, 3, 1995);
    Events events;
    events.Add(MakeEvent(R::kMonthly, 25, 0, 0, 14, "Rent", "Bill"));
    events.Add(MakeEvent(R::kYearly, 15, 3, 1960, 14, "Anna", "Birthday"));
    events.Add(MakeEvent(R::kOnce, 16, 3, 1995, 3, "Dentist", "Meeting"));
    events.Add(MakeEvent(R::kYearly, 28, 3, 1960, 14, "Ben", "Birthday"));
    events.Add(MakeEvent(R::kYearly, 20, 4, 1960, 14, "Not due", "Birthday"));
    HolidayClass holidays = EmptyTable();
    AddFixedHoliday(&holidays, "Ides Day", 15, 3, 7);
    AddFixedHoliday(&holidays, "Spring Day", 18, 3, 7);
    AddFixedHoliday(&holidays, "Later Day", 16, 3, 7);
    // Under Show All every enabled item is marked shown; the notice days still decide.
    for (int showall : {0, 1}) {
        SCOPED_TRACE(showall);
        CheckDates(&events, showall);
        holidays.CheckDates(showall);
        const DueSummary due = MakeDueSummary(events, holidays);
        EXPECT_EQ(due.summary, "2 due today, 5 coming up");
        EXPECT_EQ(due.body, "Anna's birthday today (35)\n"
                            "Ides Day today\n"
                            "Dentist tomorrow\n"
                            "Later Day tomorrow\n"
                            "and 3 more");
    }
}

// Five is the most that are named in full; the fifth line goes to the last item and not to a
// count.
TEST(DueSummary, FiveItemsAreAllNamed) {
    FixedToday today(15, 3, 1995);
    Events events;
    for (unsigned day = 16; day <= 20; ++day)
        events.Add(MakeEvent(R::kOnce, day, 3, 1995, 14, "Day " + std::to_string(day), ""));
    CheckDates(&events, 0);
    const DueSummary due = MakeDueSummary(events, EmptyTable());
    EXPECT_EQ(due.summary, "5 coming up");
    EXPECT_EQ(due.body, "Day 16 tomorrow\nDay 17 in 2 days\nDay 18 in 3 days\nDay 19 in 4 days\n"
                        "Day 20 in 5 days");
}

} // namespace
