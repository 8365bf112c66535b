/*
 * Checks the exchange of the program's records with iCalendar and vCard text in both directions.
 * On the way out, a fixture's events and holidays go through ExportCalendar, libical parses the
 * text anew, and small helpers pull out start, rule, alarm and next date for comparison with
 * written-out values or with the program's own reminder list. On the way in, sample texts go
 * through ImportCalendar, and ExpectEvents and ImportSummary check what was added, changed,
 * skipped or already there. Round trips join the two. Where a test pins the local zone or today's
 * date, it uses a scoped object that must outlive the calls it covers.
 */
#include "calendar/calendar_exchange.h"

#include "core/crt.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "special_files.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Kind = Event::Recurrence;

// Lets a unique_ptr own a parsed calendar. Freeing the root frees the whole tree, so component
// pointers taken from it, such as those in EventsBySummary's map, are dead once the Parsed object
// goes.
struct IcalFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Parsed = std::unique_ptr<icalcomponent, IcalFree>;

// Both overloads give the eight digits of an iCalendar date, so a program date and a libical date
// can be compared as text and a failed check prints readable values. Years are padded to four
// digits: 1 January 100 gives 01000101.
std::string Ymd(TDate d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", d.Year(), d.Month(), d.DayOfMonth());
    return text;
}

// Takes the date fields as they stand and ignores time and zone, so a timed value gives the date
// written in the file, not the local one.
std::string Ymd(icaltimetype t) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
}

// The VEVENTs of an exported file as libical reads them back, by summary.
std::map<std::string, icalcomponent*> EventsBySummary(icalcomponent* calendar) {
    // The map borrows the components, and two items with the same summary leave one entry, the
    // later one. Tests that count entries therefore need distinct names in the fixture.
    std::map<std::string, icalcomponent*> out;
    // The position of this walk is kept inside the calendar component itself, so a second walk
    // over the same calendar must not be nested in it.
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        out[icalcomponent_get_summary(e)] = e;
    return out;
}

// Gives the item's first rule in libical's own spelling rather than the file's bytes, so the
// expected strings follow libical's order of parts, with BYMONTHDAY before BYMONTH. An item
// without a rule gives an empty string, which the tables use for one-time events.
std::string RuleText(icalcomponent* e) {
    icalproperty* p = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY);
    if (!p)
        return "";
    icalrecurrencetype rule = icalproperty_get_rrule(p);
    // The _r form hands over a buffer the caller must free, so the text is copied into a string
    // first and the buffer released after that.
    char* text = icalrecurrencetype_as_string_r(&rule);
    std::string out = text;
    icalmemory_free_buffer(text);
    return out;
}

// Looks at the first alarm alone and gives an empty string when the item has none. Where several
// alarms matter, the test walks them itself.
std::string TriggerText(icalcomponent* e) {
    icalcomponent* alarm = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT);
    if (!alarm)
        return "";
    icalproperty* p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    // The text lies in a temporary buffer of libical's that later calls reuse. Returning a
    // std::string copies it before that can happen.
    return icaldurationtype_as_ical_string(icalproperty_get_trigger(p).duration);
}

// The first date of the item on or after day: its start, its rule's dates, its extra dates.
TDate NextOf(icalcomponent* e, TDate day) {
    // With a rule present the start serves as the seed of the iterator and is not added on its
    // own; without one it is itself a candidate date.
    const icaltimetype start = icalcomponent_get_dtstart(e);
    std::vector<icaltimetype> dates;
    if (icalproperty* p = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY)) {
        // The iterator runs from the item's start, not from the day asked for, so a birthday that
        // began in 1980 steps through its past years before it reaches 2026.
        icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(p), start);
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            const TDate d(static_cast<unsigned>(t.day), static_cast<unsigned>(t.month),
                          static_cast<unsigned>(t.year));
            // The exported rules have no end, so the walk must stop at the first date that is late
            // enough. Later dates of the rule could not be the nearest anyway.
            if (d >= day) {
                dates.push_back(t);
                break;
            }
        }
        icalrecur_iterator_free(it);
    } else {
        dates.push_back(start);
    }
    // Extra dates are gathered unfiltered, past ones included. The loop at the end drops those
    // before the day, so the order in which the file lists them does not matter.
    for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(e, ICAL_RDATE_PROPERTY))
        dates.push_back(icalproperty_get_rdate(p).time);
    // Julian number 0 stands for no date found yet, and IsValid tells it from a real one. If no
    // candidate is late enough, it is also what the caller gets back.
    TDate best = TDate::FromJulnum(0);
    for (const icaltimetype& t : dates) {
        const TDate d(static_cast<unsigned>(t.day), static_cast<unsigned>(t.month),
                      static_cast<unsigned>(t.year));
        // The first candidate on or after the day is taken because best is still invalid, and
        // after that just an earlier one replaces it. A date equal to the day counts, as it does
        // in the list, where days_left is then 0.
        if (d >= day && (!best.IsValid() || d < best))
            best = d;
    }
    return best;
}

// Builds an enabled holiday with seven days' notice. The type decides how the numbers are read:
// type 1 is a fixed day of a month; type 2 is a weekday in a week of the month, so 9, 1, 1 is the
// first Monday of September and week -1 means the last; type 3 leaves the numbers 0 and is found
// by its id.
Holiday MakeHoliday(const char* name, int type, int month, int day, int week, const char* id) {
    Holiday h;
    CopyText(h.name, name);
    CopyText(h.id, id);
    h.enabled = 1;
    h.notify_days = 7;
    h.type = static_cast<std::int16_t>(type);
    h.month = static_cast<std::int16_t>(month);
    h.day = static_cast<std::int16_t>(day);
    h.week_of_month = static_cast<std::int16_t>(week);
    return h;
}

// Fixture with one record for each shape the export has to tell apart: yearly with and without a
// year, 29 February, the 31st of a month, a one-time event, a disabled one, and holidays of the
// three types. Tests rely on its counts, seven exported events and ten holidays, and on events[0]
// being Jane.
class CalendarExchange : public ::testing::Test {
protected:
    CalendarExchange() {
        const Holiday table[] = {
            MakeHoliday("Christmas", 1, 12, 25, 0, ""),
            MakeHoliday("Leap Day", 1, 2, 29, 0, ""),
            MakeHoliday("Labor Day", 2, 9, 1, 1, ""),
            MakeHoliday("Memorial Day", 2, 5, 1, -1, ""),
            MakeHoliday("Thanksgiving", 2, 11, 4, 4, ""),
            MakeHoliday("Fifth Friday", 2, 12, 5, 5, ""), // moves into January in most years
            MakeHoliday("Good Friday", 3, 0, 0, 0, "goodfri "),
            MakeHoliday("Ascension", 3, 0, 0, 0, "ascensio"),
            MakeHoliday("Election Day", 3, 0, 0, 0, "election"),
            MakeHoliday("Victoria Day", 3, 0, 0, 0, "victoria"),
        };
        // The count is set to 0 first so that the table starts with these entries whatever the
        // holiday object held after construction. The loop then appends at the count.
        holidays.num_holidays = 0;
        for (const Holiday& h : table)
            holidays.Holidays[holidays.num_holidays++] = h;
        // Added after the ten enabled holidays, so num_holidays is 11 while an export must hold
        // ten.
        Holiday off = MakeHoliday("Switched Off", 1, 7, 4, 0, "");
        off.enabled = 0;
        holidays.Holidays[holidays.num_holidays++] = off;

        // The arguments are kind, day, month, year, days of notice, name and type. A year of 0
        // means the event has none, and monthly events leave the month at 0 as well.
        events.Add(MakeEvent(Kind::kYearly, 15, 3, 1980, 14, "Jane", "Birthday"));
        events.Add(MakeEvent(Kind::kYearly, 29, 2, 2000, 10, "Leap Baby", "Birthday"));
        events.Add(MakeEvent(Kind::kYearly, 31, 12, 0, 3, "No Year", "Aniversary"));
        events.Add(MakeEvent(Kind::kYearly, 29, 2, 0, 3, "Leap No Year", "Birthday"));
        events.Add(MakeEvent(Kind::kMonthly, 31, 0, 0, 5, "Rent", "Bill"));
        events.Add(MakeEvent(Kind::kMonthly, 15, 0, 0, 5, "Phone", "Bill"));
        events.Add(MakeEvent(Kind::kOnce, 1, 6, 2027, 5, "Dentist", "Meeting"));
        // The flag has to be set before the event is handed to the container, since the move gives
        // the local pointer away.
        auto disabled = MakeEvent(Kind::kOnce, 2, 6, 2027, 5, "Disabled", "Meeting");
        disabled->disable = 1;
        events.Add(std::move(disabled));
    }

    // The order of these members matters: cwd is built from dir.path(), and destruction runs
    // backwards, so cwd ends before dir does. The holidays and events are created while cwd
    // stands.
    TempDir dir;
    WorkingDir cwd{dir.path()};
    HolidayClass holidays;
    Events events;
};

TEST_F(CalendarExchange, EachRecordBecomesAnAllDayEventWithItsRule) {
    // The export is made as of 26 December 2026 and covers ten years of movable feasts. The year
    // counts as a whole, so Good Friday still starts at 3 April 2026 although that day has passed.
    const std::string text = ExportCalendar(events, holidays, TDate(26, 12, 2026), 10);
    Parsed calendar(icalparser_parse_string(text.c_str()));
    ASSERT_TRUE(calendar);
    auto items = EventsBySummary(calendar.get());

    struct Expected {
        const char* summary;
        const char* start;
        const char* rule;
        const char* category;
        const char* trigger;
    };
    // An alarm goes off at 09:00 on the day the notice begins, written as a distance from midnight
    // of the event. For 14 days that is 14 x 24 - 9 = 327 hours, or 13 days and 15 hours:
    // -P13DT15H. Events without a year and holidays with a fixed rule start in 2000, a leap year,
    // so 29 February exists. A birthday on that day gets BYMONTHDAY=-1 and falls on 28 February in
    // common years, while the Leap Day holiday keeps BYMONTHDAY=29 and occurs in leap years alone.
    const Expected table[] = {
        {"Jane", "19800315", "FREQ=YEARLY;BYMONTHDAY=15;BYMONTH=3", "Birthday", "-P13DT15H"},
        {"Leap Baby", "20000229", "FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2", "Birthday", "-P9DT15H"},
        {"No Year", "20001231", "FREQ=YEARLY;BYMONTHDAY=31;BYMONTH=12", "Aniversary", "-P2DT15H"},
        {"Leap No Year", "20000229", "FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2", "Birthday", "-P2DT15H"},
        {"Rent", "20000131", "FREQ=MONTHLY;BYMONTHDAY=31", "Bill", "-P4DT15H"},
        {"Phone", "20000115", "FREQ=MONTHLY;BYMONTHDAY=15", "Bill", "-P4DT15H"},
        {"Dentist", "20270601", "", "Meeting", "-P4DT15H"},
        {"Christmas", "20001225", "FREQ=YEARLY;BYMONTHDAY=25;BYMONTH=12", "Holiday", "-P6DT15H"},
        {"Leap Day", "20000229", "FREQ=YEARLY;BYMONTHDAY=29;BYMONTH=2", "Holiday", "-P6DT15H"},
        {"Labor Day", "20000904", "FREQ=YEARLY;BYDAY=1MO;BYMONTH=9", "Holiday", "-P6DT15H"},
        {"Memorial Day", "20000529", "FREQ=YEARLY;BYDAY=-1MO;BYMONTH=5", "Holiday", "-P6DT15H"},
        {"Thanksgiving", "20001123", "FREQ=YEARLY;BYDAY=4TH;BYMONTH=11", "Holiday", "-P6DT15H"},
        {"Good Friday", "20260403", "", "Holiday", "-P6DT15H"},
        {"Victoria Day", "20260518", "", "Holiday", "-P6DT15H"},
    };
    for (const Expected& want : table) {
        SCOPED_TRACE(want.summary);
        // Must come before the lookup with [], which would otherwise insert a null component for a
        // missing name, crash the next calls and spoil the size checked further down.
        ASSERT_EQ(items.count(want.summary), 1u);
        icalcomponent* e = items[want.summary];
        const icaltimetype start = icalcomponent_get_dtstart(e);
        // An all-day item has a date and no time, so it stays on the same day in whatever zone the
        // file is opened.
        EXPECT_TRUE(start.is_date);
        EXPECT_EQ(Ymd(start), want.start);
        EXPECT_EQ(RuleText(e), want.rule);
        icalproperty* category = icalcomponent_get_first_property(e, ICAL_CATEGORIES_PROPERTY);
        // The next check reads through this pointer, so a missing category has to end the test
        // here.
        ASSERT_TRUE(category);
        EXPECT_STREQ(icalproperty_get_categories(category), want.category);
        EXPECT_EQ(TriggerText(e), want.trigger);
    }
    // Movable feasts: one date a year for ten years, the start and nine more.
    EXPECT_EQ(icalcomponent_count_properties(items["Good Friday"], ICAL_RDATE_PROPERTY), 9);
    // count is used instead of [] because it leaves the map as it is, and the size is checked
    // right after.
    EXPECT_EQ(items.count("Disabled"), 0u);
    EXPECT_EQ(items.count("Switched Off"), 0u);
    // Seven enabled events and ten enabled holidays. This also covers Ascension, Election Day and
    // Fifth Friday, which the table above does not list.
    EXPECT_EQ(items.size(), 7u + 10u);
    // A year-less event says so, one with a year does not.
    EXPECT_NE(text.find("X-QUILLANE-NO-YEAR:1"), std::string::npos);
    // The text search proves that the marker is somewhere in the file; these two counts tie it to
    // the right items.
    EXPECT_EQ(icalcomponent_count_properties(items["Jane"], ICAL_X_PROPERTY), 0);
    EXPECT_EQ(icalcomponent_count_properties(items["No Year"], ICAL_X_PROPERTY), 1);
}

// The reminder list and the exported file agree on every item's next date, seen from days
// spread over nine years.
TEST_F(CalendarExchange, ExportedDatesAreTheListsDatesForTheNextYears) {
    const std::string text = ExportCalendar(events, holidays, TDate(26, 12, 2026), 10);
    Parsed calendar(icalparser_parse_string(text.c_str()));
    ASSERT_TRUE(calendar);
    auto items = EventsBySummary(calendar.get());
    int compared = 0;
    // Steps of 13 days shift the weekday each time, so the sampled days fall on every weekday and
    // all over the year. From 26 December 2026 to before 1 December 2035 that makes 251 days.
    for (TDate day(26, 12, 2026); day < TDate(1, 12, 2035); day += 13) {
        // Pins today for this round of the loop. Both CheckDates calls have to run while it
        // stands, because they fill the days_left values that are read below.
        FixedToday today(day);
        CheckDates(&events, 1);
        holidays.CheckDates(1);
        for (const auto& e : events) {
            // Events the list does not show, such as the disabled one, and the dentist once June
            // 2027 is over have no next date to compare.
            if (!e->show_event || e->days_left < 0)
                continue;
            SCOPED_TRACE(std::string(TextOf(e->name)) + " from " + Ymd(day));
            ASSERT_EQ(items.count(std::string(TextOf(e->name))), 1u);
            // days_left counted from the sampled day is the list's answer, and NextOf over the
            // exported item is the file's. Comparing them as text shows both dates when they
            // differ.
            EXPECT_EQ(Ymd(NextOf(items[std::string(TextOf(e->name))], day)),
                      Ymd(day + e->days_left));
            ++compared;
        }
        for (int i = 0; i < holidays.num_holidays; ++i) {
            const Holiday& h = holidays.Holidays[i];
            // The movable ones are listed for ten years: 2026 to 2035.
            if (!h.show_holiday || (day + h.days_left).Year() > 2035)
                continue;
            SCOPED_TRACE(std::string(TextOf(h.name)) + " from " + Ymd(day));
            ASSERT_EQ(items.count(std::string(TextOf(h.name))), 1u);
            // NextOf is called before the special case below because that case is recognised by
            // the date it gives: a January date in the sampled day's own year.
            const TDate exported = NextOf(items[std::string(TextOf(h.name))], day);
            // The list looks for a holiday from this year's rule on, so a 5th Friday of last
            // December that fell into this January is shown before the new year and not in
            // it; the file keeps that date.
            if (h.week_of_month == 5 && exported.Year() == day.Year() && exported.Month() == 1)
                continue;
            // For a movable feast the file's date comes from the listed extra dates, for the
            // others from the rule, yet the list's date must match in both cases.
            EXPECT_EQ(Ymd(exported), Ymd(day + h.days_left));
            ++compared;
        }
    }
    // About 250 days, each comparing the 6 recurring events and the holidays (the movable
    // ones for ten years), and the dentist until June 2027.
    EXPECT_GT(compared, 3500);
    // The corner cases, written out: 29 February in a common year, the 31st in a short month.
    EXPECT_EQ(Ymd(NextOf(items["Leap Baby"], TDate(1, 1, 2027))), "20270228");
    // April has no 31st and a monthly rule skips such a month instead of moving to the 30th, so
    // the next rent after 1 April is due on 31 May.
    EXPECT_EQ(Ymd(NextOf(items["Rent"], TDate(1, 4, 2027))), "20270531");
    // The 5th Friday of December 2026 is past the month's end: 1 January, as in the list.
    EXPECT_EQ(Ymd(NextOf(items["Fifth Friday"], TDate(2, 12, 2026))), "20270101");
    // On 2 January the date of 1 January is gone, and December 2027 does have five Fridays, the
    // 3rd, 10th, 17th, 24th and 31st.
    EXPECT_EQ(Ymd(NextOf(items["Fifth Friday"], TDate(2, 1, 2027))), "20271231");
}

// The second Jane equals the fixture's first one in every field given here, so their UIDs can
// differ only if the export tells equal records apart.
TEST_F(CalendarExchange, UidsStayForUnchangedRecordsAndDifferForCopies) {
    events.Add(MakeEvent(Kind::kYearly, 15, 3, 1980, 14, "Jane", "Birthday"));
    // Exports as of the given day and returns the UIDs in file order. They are copied into strings
    // because the parsed calendar is freed when the lambda returns.
    const auto uids = [&](TDate day) {
        const std::string text = ExportCalendar(events, holidays, day, 10);
        Parsed calendar(icalparser_parse_string(text.c_str()));
        std::vector<std::string> out;
        for (icalcomponent* e =
                 icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
             e; e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT))
            out.emplace_back(icalcomponent_get_uid(e));
        return out;
    };
    const std::vector<std::string> first = uids(TDate(26, 12, 2026));
    // Two and a half years later the same records must keep their UIDs in the same order, or a
    // calendar that imports the file again would show them twice.
    EXPECT_EQ(uids(TDate(3, 7, 2029)), first);
    // Sorting works on a copy, which puts equal UIDs side by side for adjacent_find. The original
    // must keep file order because its first entry is compared below.
    std::vector<std::string> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // A changed record gets another.
    CopyText(events[0]->name, "Janet");
    // Index 0 on both sides is the first event, so this needs the export to write the events in
    // the container's order.
    EXPECT_NE(uids(TDate(26, 12, 2026))[0], first[0]);
}

TEST_F(CalendarExchange, TextIsUtf8EscapedAndFolded) {
    // Clears the fixture's events, leaving the one below, whose name holds a comma, a semicolon
    // and three cp1252 letters.
    events.Flush();
    events.Add(MakeEvent(Kind::kOnce, 1, 6, 2027, 5, "Zo\xEB, Ren\xE9; Fran\xE7ois", "Meeting"));
    // Cutting the count to 1 keeps Christmas alone, whose description is set next to 50 letters of
    // one cp1252 byte each. In UTF-8 each takes two bytes.
    holidays.num_holidays = 1;
    CopyText(holidays.Holidays[0].description, std::string(50, '\xE9'));
    const std::string text = ExportCalendar(events, holidays, TDate(26, 12, 2026), 10);
    // The stored byte EB becomes C3 AB, the comma and the semicolon get a backslash because they
    // separate values in iCalendar, and the line ends in CR LF.
    EXPECT_NE(text.find("SUMMARY:Zo\xC3\xAB\\, Ren\xC3\xA9\\; Fran\xC3\xA7ois\r\n"),
              std::string::npos);
    // 100 bytes of description: folded onto a second line that starts with a blank.
    EXPECT_EQ(text.find("DESCRIPTION:" + std::string(50, ' ')), std::string::npos);
    // With its 12-byte property name the description line would be 112 bytes long, over the 75
    // that iCalendar allows for a line.
    EXPECT_NE(text.find("\r\n "), std::string::npos);
    Parsed calendar(icalparser_parse_string(text.c_str()));
    auto items = EventsBySummary(calendar.get());
    ASSERT_EQ(items.count("Christmas"), 1u);
    std::string e_acute;
    // The expected text is built one two-byte letter at a time. Reading the file joins the folded
    // lines, so the 50 letters must come back without a stray blank or a broken pair.
    for (int i = 0; i < 50; ++i)
        e_acute += "\xC3\xA9";
    EXPECT_EQ(icalcomponent_get_description(items["Christmas"]), e_acute);
}

// ---- import

struct Want {
    // A monthly event is written with month 0 and year 0, since only its day counts.
    Kind kind;
    unsigned day, month, year; // year 0: none
    // Days of notice. Items without an alarm of their own get a default by kind: 14 for yearly, 5
    // for monthly and one-time events.
    int days;
    const char* type;
    const char* name; // as stored (cp1252)
};

void ExpectEvents(const std::vector<std::unique_ptr<Event>>& got,
                  std::initializer_list<Want> want) {
    // Stops before the vector is indexed past its end. A fatal failure leaves this function alone,
    // so the calling test goes on after it.
    ASSERT_EQ(got.size(), want.size());
    std::size_t i = 0;
    for (const Want& w : want) {
        // The events are matched by position, which makes the order of the import part of what is
        // checked: it follows the file.
        const Event& e = *got[i++];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(e.Kind(), w.kind);
        EXPECT_EQ(e.Day, w.day);
        EXPECT_EQ(e.Month, w.month);
        EXPECT_EQ(e.Year, w.year);
        // Year 0 and the blank flag have to agree. An import that stored the year 0 but left the
        // flag unset would fail here.
        EXPECT_EQ(e.year_blank, w.year == 0 ? 1 : 0);
        EXPECT_EQ(e.days, w.days);
        // Compared by the stored text, so a category written as anniversary must come in under the
        // program's own type name, Aniversary.
        EXPECT_EQ(TextOf(e.type), w.type);
        EXPECT_EQ(TextOf(e.name), w.name);
        EXPECT_EQ(e.disable, 0);
    }
}

// The shapes calendar programs write: a time zone block, folded lines, dates with VALUE=DATE,
// times in a zone, in UTC and floating, alarms before and after.
constexpr char kCalendarSample[] = "BEGIN:VCALENDAR\r\n"
                                   "VERSION:2.0\r\n"
                                   "PRODID:-//Example Corp.//Calendar 5.1//EN\r\n"
                                   "BEGIN:VTIMEZONE\r\n"
                                   "TZID:Europe/Berlin\r\n"
                                   "BEGIN:STANDARD\r\n"
                                   "DTSTART:19701025T030000\r\n"
                                   "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                                   "TZOFFSETFROM:+0200\r\n"
                                   "TZOFFSETTO:+0100\r\n"
                                   "END:STANDARD\r\n"
                                   "BEGIN:DAYLIGHT\r\n"
                                   "DTSTART:19700329T020000\r\n"
                                   "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                                   "TZOFFSETFROM:+0100\r\n"
                                   "TZOFFSETTO:+0200\r\n"
                                   "END:DAYLIGHT\r\n"
                                   "END:VTIMEZONE\r\n"
                                   "BEGIN:VEVENT\r\n"
                                   "UID:1@example.com\r\n"
                                   "DTSTAMP:20260101T120000Z\r\n"
                                   "DTSTART;VALUE=DATE:19750704\r\n"
                                   "DTEND;VALUE=DATE:19750705\r\n"
                                   "RRULE:FREQ=YEARLY\r\n"
                                   "SUMMARY:Grandma's birth\r\n"
                                   " day\r\n"
                                   "CATEGORIES:BIRTHDAY,Family\r\n"
                                   "END:VEVENT\r\n"
                                   "BEGIN:VEVENT\r\n"
                                   "UID:2@example.com\r\n"
                                   "DTSTAMP:20260101T120000Z\r\n"
                                   "DTSTART;TZID=Europe/Berlin:20270310T090000\r\n"
                                   "DTEND;TZID=Europe/Berlin:20270310T100000\r\n"
                                   "SUMMARY:Project review with the whole team\r\n"
                                   "BEGIN:VALARM\r\n"
                                   "ACTION:DISPLAY\r\n"
                                   "DESCRIPTION:Reminder\r\n"
                                   "TRIGGER:-PT15M\r\n"
                                   "END:VALARM\r\n"
                                   "END:VEVENT\r\n"
                                   "BEGIN:VEVENT\r\n"
                                   "UID:3@example.com\r\n"
                                   "DTSTAMP:20260101T120000Z\r\n"
                                   "DTSTART:20270115T120000Z\r\n"
                                   "RRULE:FREQ=MONTHLY;BYMONTHDAY=15\r\n"
                                   "SUMMARY:Rent\r\n"
                                   "CATEGORIES:Bill\r\n"
                                   "BEGIN:VALARM\r\n"
                                   "ACTION:AUDIO\r\n"
                                   "TRIGGER;RELATED=START:-P3D\r\n"
                                   "END:VALARM\r\n"
                                   "BEGIN:VALARM\r\n"
                                   "ACTION:DISPLAY\r\n"
                                   "DESCRIPTION:Again\r\n"
                                   "TRIGGER:-P1D\r\n"
                                   "END:VALARM\r\n"
                                   "END:VEVENT\r\n"
                                   "BEGIN:VEVENT\r\n"
                                   "UID:4@example.com\r\n"
                                   "DTSTAMP:20260101T120000Z\r\n"
                                   "DTSTART;VALUE=DATE:20000229\r\n"
                                   "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1\r\n"
                                   "SUMMARY:Leap\r\n"
                                   "CATEGORIES:anniversary\r\n"
                                   "BEGIN:VALARM\r\n"
                                   "ACTION:DISPLAY\r\n"
                                   "DESCRIPTION:After\r\n"
                                   "TRIGGER:PT1H\r\n"
                                   "END:VALARM\r\n"
                                   "END:VEVENT\r\n"
                                   "BEGIN:VEVENT\r\n"
                                   "UID:5@example.com\r\n"
                                   "DTSTAMP:20260101T120000Z\r\n"
                                   "DTSTART:20270401T183000\r\n"
                                   "DURATION:PT2H\r\n"
                                   "SUMMARY:Concert\r\n"
                                   "END:VEVENT\r\n"
                                   "END:VCALENDAR\r\n";

TEST(CalendarImport, EventsOfOtherProgramsBecomeEvents) {
    // With UTC as the local zone the meeting at 09:00 in Berlin falls on 10 March and the rent at
    // noon UTC on the 15th, so no date shifts in this test.
    ScopedEnv tz("TZ", "UTC");
    const Events existing;
    const ImportResult result = ImportCalendar(kCalendarSample, existing);
    ASSERT_EQ(result.error, "");
    // The notice comes from the alarms: 15 minutes before counts as 1 day, the 3-day alarm wins
    // over the 1-day one, and an alarm an hour after the start gives 0. Grandma's item has no
    // alarm and gets 14, the concert 5. The folded summary is joined to birthday, BIRTHDAY is
    // recognised in capitals, and one-time events without a category become meetings.
    ExpectEvents(result.added,
                 {
                     {Kind::kYearly, 4, 7, 1975, 14, "Birthday", "Grandma's birthday"},
                     {Kind::kOnce, 10, 3, 2027, 1, "Meeting", "Project review with"},
                     {Kind::kMonthly, 15, 0, 0, 3, "Bill", "Rent"},
                     {Kind::kYearly, 29, 2, 2000, 0, "Aniversary", "Leap"},
                     {Kind::kOnce, 1, 4, 2027, 5, "Meeting", "Concert"},
                 });
    EXPECT_TRUE(result.skipped.empty());
    ASSERT_EQ(result.changed.size(), 1u);
    // The first 20 characters of the name end in a blank, which is dropped, so 19 are stored. The
    // entry keeps the full name of the file beside the stored one, so that a user can recognise
    // it.
    EXPECT_EQ(result.changed[0].item, "Project review with the whole team");
    EXPECT_EQ(result.changed[0].reason, "name cut to 20 characters");
    EXPECT_EQ(result.changed[0].stored, "Project review with");
}

TEST(CalendarImport, UtcTimesFallOnTheLocalDate) {
    constexpr char text[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                            "DTSTART:20270115T233000Z\r\nSUMMARY:Late call\r\nEND:VEVENT\r\n"
                            "END:VCALENDAR\r\n";
    // The two blocks end the zone setting of one before the other begins. In January Berlin is an
    // hour ahead of UTC, so 23:30 on the 15th is 00:30 on the 16th there.
    const Events existing;
    {
        ScopedEnv tz("TZ", "UTC");
        const ImportResult result = ImportCalendar(text, existing);
        ExpectEvents(result.added, {{Kind::kOnce, 15, 1, 2027, 5, "Meeting", "Late call"}});
    }
    {
        ScopedEnv tz("TZ", "Europe/Berlin");
        const ImportResult result = ImportCalendar(text, existing);
        ExpectEvents(result.added, {{Kind::kOnce, 16, 1, 2027, 5, "Meeting", "Late call"}});
    }
}

// The local zone set for a block of a test (and the C library told), restored after it.
class InZone {
public:
    // The constructor body runs after env_ has changed TZ, and tzset then makes the C library read
    // the new value. Without that call local time could still be computed in the former zone.
    explicit InZone(const char* zone) : env_("TZ", zone) { tzset(); }

private:
    // Exists for its destructor alone, which makes the C library read TZ once more after the old
    // value is back.
    struct TellLibrary {
        ~TellLibrary() { tzset(); }
    } tell_; // destroyed after env_, once TZ is back
    // Has to stay declared after tell_, because members are destroyed in reverse order. Swapped,
    // the library would read TZ while the test's zone is still set and keep it for later tests.
    ScopedEnv env_;
};

// Every year the program holds comes in as written, before 1902 (where a 32-bit time_t ends)
// as well: a UTC time (and one in a zone) on the local date by the zone's offset on that date
// (Berlin's was its local mean time, +0:53:28, before 1893, and +1:00 from then on), a date
// and a floating time as they stand. A date the program cannot hold is skipped.
TEST(CalendarImport, DatesOfEveryYearComeInAsWritten) {
    // Without the system's zone data Berlin could not be resolved, and the expected dates for it
    // would fail for a reason that has nothing to do with the import.
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin"))
        GTEST_SKIP() << "no time zone data";
    struct Date {
        unsigned day, month, year; // year 0: skipped
    };
    struct Case {
        const char* dtstart; // what follows "DTSTART"
        // The date expected when the same line is read with UTC and with Berlin as the local zone.
        Date utc, berlin;
    };
    // In 1850 Berlin is 53 minutes 28 seconds ahead, so 23:30 UTC is 00:23:28 on the next day. The
    // years held run from 100 to 3000: 23:30 on the last day of 99 is outside in UTC but is 1
    // January 100 in Berlin, and the last evening of 3000 is the other way round. The two lines of
    // 13 December 1901 lie on either side of 20:45:52 UTC, the earliest moment of a 32-bit time_t.
    // 1900 has no 29 February, while 1600 has one.
    const Case cases[] = {
        {":19000101T233000Z", {1, 1, 1900}, {2, 1, 1900}},
        {":18500101T233000Z", {1, 1, 1850}, {2, 1, 1850}},
        {":16000101T233000Z", {1, 1, 1600}, {2, 1, 1600}},
        {":19011213T233000Z", {13, 12, 1901}, {14, 12, 1901}},
        {":19011213T120000Z", {13, 12, 1901}, {13, 12, 1901}},
        {":20270115T233000Z", {15, 1, 2027}, {16, 1, 2027}},
        {":01000101T000000Z", {1, 1, 100}, {1, 1, 100}},
        {":00991231T233000Z", {0, 0, 0}, {1, 1, 100}},
        {":30001231T233000Z", {31, 12, 3000}, {0, 0, 0}},
        {":20270230T120000Z", {0, 0, 0}, {0, 0, 0}},
        {":19000229T120000Z", {0, 0, 0}, {0, 0, 0}},
        {":16000229T233000Z", {29, 2, 1600}, {1, 3, 1600}},
        {";VALUE=DATE:18500101", {1, 1, 1850}, {1, 1, 1850}},
        {";VALUE=DATE:01000229", {0, 0, 0}, {0, 0, 0}}, // no leap day in 100
        {":16000101T233000", {1, 1, 1600}, {1, 1, 1600}},
        {";TZID=Europe/Berlin:18500101T233000", {1, 1, 1850}, {1, 1, 1850}},
        // A time in a zone falls on the local date as one in UTC does: 04:30 UTC.
        {";TZID=America/New_York:18991231T233000", {1, 1, 1900}, {1, 1, 1900}},
    };
    const Events existing;
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        // Built anew for each zone and destroyed at the end of the round, so the second zone is
        // not set on top of the first.
        const InZone in_zone(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " DTSTART" + c.dtstart);
            const std::string text = std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                                                 "BEGIN:VEVENT\r\nUID:1\r\nDTSTART") +
                                     c.dtstart +
                                     "\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Old\r\n"
                                     "END:VEVENT\r\nEND:VCALENDAR\r\n";
            const ImportResult result = ImportCalendar(text, existing);
            // A date that cannot be held costs the item, not the file: the error stays empty and
            // the item is listed as skipped.
            ASSERT_EQ(result.error, "");
            const Date want = std::string_view(zone) == "UTC" ? c.utc : c.berlin;
            // Year 0 marks the lines that are expected to be refused, and then exactly one item
            // must be listed with its reason.
            if (want.year == 0) {
                EXPECT_TRUE(result.added.empty());
                ASSERT_EQ(result.skipped.size(), 1u);
                EXPECT_EQ(result.skipped[0].reason, "it has no start date the program can hold");
                continue;
            }
            ExpectEvents(result.added,
                         {{Kind::kYearly, want.day, want.month, want.year, 14, "Birthday", "Old"}});
        }
    }
}

// One instant is one date, however the file writes it: in UTC, in a zone of the system's
// data or of the file's own (as Outlook names its zones), each on the local date; a floating
// time is local already. A rule's day counts in the start's own zone, so a monthly rule on the
// 15th at 23:00 in New York comes in on the 16th in Berlin.
TEST(CalendarImport, OneInstantFallsOnOneLocalDate) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York"))
        GTEST_SKIP() << "no time zone data";
    // The definition names a zone the system's data need not know, so its offsets have to come
    // from these lines. Its rules begin in 1601 and have no end, which is why a start in 2500 can
    // still be worked out.
    constexpr char kOutlookZone[] = "BEGIN:VTIMEZONE\r\n"
                                    "TZID:Eastern Standard Time\r\n"
                                    "BEGIN:STANDARD\r\n"
                                    "DTSTART:16010101T020000\r\n"
                                    "TZOFFSETFROM:-0400\r\n"
                                    "TZOFFSETTO:-0500\r\n"
                                    "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\n"
                                    "END:STANDARD\r\n"
                                    "BEGIN:DAYLIGHT\r\n"
                                    "DTSTART:16010101T020000\r\n"
                                    "TZOFFSETFROM:-0500\r\n"
                                    "TZOFFSETTO:-0400\r\n"
                                    "RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\n"
                                    "END:DAYLIGHT\r\n"
                                    "END:VTIMEZONE\r\n";
    struct Case {
        const char* lines;
        Kind kind;
        unsigned day, month, year;
    };
    // 23:00 in New York on 15 March 2027 is already summer time, four hours behind UTC: 03:00 UTC
    // and 04:00 in Berlin on the 16th. In January it is five hours behind, which gives 05:00 on
    // the 16th. The floating time has no zone to convert from and stays on the 15th. For the two
    // repeating items the rule says 15, yet the stored day must be 16.
    const Case cases[] = {
        {"DTSTART:20270316T030000Z\r\n", Kind::kOnce, 16, 3, 2027},
        {"DTSTART;TZID=America/New_York:20270315T230000\r\n", Kind::kOnce, 16, 3, 2027},
        {"DTSTART;TZID=Eastern Standard Time:20270315T230000\r\n", Kind::kOnce, 16, 3, 2027},
        // Far ahead, by the zone's last rules.
        {"DTSTART;TZID=Eastern Standard Time:25000315T230000\r\n", Kind::kOnce, 16, 3, 2500},
        {"DTSTART:20270315T230000\r\n", Kind::kOnce, 15, 3, 2027},
        {"DTSTART;TZID=America/New_York:20270115T230000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=15\r\n",
         Kind::kMonthly, 16, 0, 0},
        {"DTSTART:20270315T233000Z\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15\r\n", Kind::kYearly,
         16, 3, 2027},
    };
    const InZone in_zone("Europe/Berlin");
    const Events existing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The zone block is in each text, even where the start does not use it, so its presence
        // must not change how the other forms are read.
        const ImportResult result =
            ImportCalendar(std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n") + kOutlookZone +
                               "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Call\r\n" + c.lines +
                               "END:VEVENT\r\nEND:VCALENDAR\r\n",
                           existing);
        ASSERT_EQ(result.error, "");
        // With 0 as the second argument the summary leaves out the list of new events, and the
        // count line is all that remains.
        EXPECT_EQ(ImportSummary(result, 0), "1 new event, 0 already there, 0 skipped.");
        ASSERT_EQ(result.added.size(), 1u);
        const Event& e = *result.added[0];
        // Checked field by field and not through ExpectEvents, since name, type and notice are the
        // same in each case and do not matter here.
        EXPECT_EQ(e.Kind(), c.kind);
        EXPECT_EQ(e.Day, c.day);
        EXPECT_EQ(e.Month, c.month);
        EXPECT_EQ(e.Year, c.year);
    }
}

// A yearly rule on a day of the month but in no month of its own repeats in every month.
TEST(CalendarImport, AYearlyRuleWithoutAMonthRepeatsMonthly) {
    struct Case {
        const char* rule;
        Kind kind; // kNone: skipped
        const char* reason;
    };
    // The items start on 15 January 2027. The 15th without a month is that day in twelve months of
    // the year, so it is stored as monthly; adding BYMONTH=1 makes it yearly. Every second year
    // fits neither kind, and the 14th contradicts the start.
    const Case cases[] = {
        {"FREQ=YEARLY;BYMONTHDAY=15", Kind::kMonthly, ""},
        {"FREQ=YEARLY;BYMONTHDAY=15;BYMONTH=1", Kind::kYearly, ""},
        {"FREQ=YEARLY;INTERVAL=2;BYMONTHDAY=15", Kind::kNone, "repeats only every few years"},
        {"FREQ=YEARLY;BYMONTHDAY=14", Kind::kNone, "repeats on another day"},
    };
    const Events existing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const ImportResult result =
            ImportCalendar(std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                                       "SUMMARY:Pay\r\nDTSTART;VALUE=DATE:20270115\r\nRRULE:") +
                               c.rule + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                           existing);
        ASSERT_EQ(result.error, "");
        if (c.kind == Kind::kNone) {
            EXPECT_TRUE(result.added.empty());
            ASSERT_EQ(result.skipped.size(), 1u);
            EXPECT_EQ(result.skipped[0].reason, c.reason);
        } else if (c.kind == Kind::kMonthly) {
            // The kind decides the defaults as well: as a monthly event the item becomes a bill
            // with 5 days' notice, as a yearly one a birthday with 14.
            ExpectEvents(result.added, {{Kind::kMonthly, 15, 0, 0, 5, "Bill", "Pay"}});
        } else {
            ExpectEvents(result.added, {{Kind::kYearly, 15, 1, 2027, 14, "Birthday", "Pay"}});
        }
    }
    // The last day of every month is none of the program's.
    const ImportResult last =
        ImportCalendar("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Pay\r\n"
                       "DTSTART;VALUE=DATE:20270131\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=-1\r\n"
                       "END:VEVENT\r\nEND:VCALENDAR\r\n",
                       existing);
    // 31 January is the last day of its month, so rule and start agree here. The item is still
    // refused, because a stored day 31 would skip the shorter months.
    ASSERT_EQ(last.skipped.size(), 1u);
    EXPECT_EQ(last.skipped[0].reason, "repeats on the last day of the month");
}

// An alarm counted from the end (RELATED=END) is counted from the item's end: a day before an
// all-day item's end (the next day's start) is the item's own day.
TEST(CalendarImport, AlarmsBeforeTheEndCountFromTheEnd) {
    struct Case {
        const char* lines;
        int days;
    };
    // An all-day item on the 15th ends when the 16th starts, also when the file gives no end. One
    // day before that is the 15th itself, so 0 days; three days before is the 13th, so 2. 36 hours
    // before is noon on the 14th, half a day ahead of the start, which is rounded up to 1. For the
    // meeting from 10:00 to 12:00, three hours before the end is 09:00 and counts as 1, while one
    // hour before is 11:00 and counts as 0.
    const Case cases[] = {
        {"DTSTART;VALUE=DATE:20270315\r\nDTEND;VALUE=DATE:20270316\r\n"
         "TRIGGER;RELATED=END:-P1D\r\n",
         0},
        {"DTSTART;VALUE=DATE:20270315\r\nTRIGGER;RELATED=END:-P1D\r\n", 0},
        {"DTSTART;VALUE=DATE:20270315\r\nTRIGGER;RELATED=END:-P3D\r\n", 2},
        {"DTSTART;VALUE=DATE:20270315\r\nDURATION:P1D\r\nTRIGGER;RELATED=END:-PT36H\r\n", 1},
        {"DTSTART;VALUE=DATE:20270315\r\nTRIGGER;RELATED=START:-P1D\r\n", 1},
        // An hour before a two-hour meeting's start: a part of a day counts as a day.
        {"DTSTART:20270315T100000\r\nDURATION:PT2H\r\nTRIGGER;RELATED=END:-PT3H\r\n", 1},
        // During the meeting.
        {"DTSTART:20270315T100000\r\nDTEND:20270315T120000\r\nTRIGGER;RELATED=END:-PT1H\r\n", 0},
    };
    const Events existing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string lines = c.lines;
        // The trigger goes into the alarm, the rest before it.
        const std::size_t trigger = lines.find("TRIGGER");
        const ImportResult result = ImportCalendar(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Due\r\n" +
                lines.substr(0, trigger) + "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n" +
                lines.substr(trigger) + "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
            existing);
        ASSERT_EQ(result.added.size(), 1u);
        // A result of 0 also shows that the alarm was used, because a one-time event without one
        // would get 5.
        EXPECT_EQ(result.added[0]->days, c.days);
    }
}

// What a calendar holds besides events is named with why it is left out, so that a file of
// tasks does not seem empty; a cancelled event is left out too.
TEST(CalendarImport, TasksJournalsAndCancelledEventsAreSkippedAndNamed) {
    const Events existing;
    const ImportResult tasks = ImportCalendar(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
        "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:Buy milk\r\nDUE;VALUE=DATE:20270301\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:2\r\nSUMMARY:Call Anna\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n",
        existing);
    // Two items with the same reason are counted in one line instead of being named. The task with
    // a due date is refused like the one without.
    EXPECT_EQ(ImportSummary(tasks), "0 new events, 0 already there, 2 skipped.\n"
                                    "Skipped 2 items: it is a task, not an event.");
    // Four items of different sorts, of which the confirmed dinner is an event like any other: a
    // STATUS line alone does not keep an item out.
    const ImportResult mixed =
        ImportCalendar("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                       "BEGIN:VJOURNAL\r\nUID:1\r\nSUMMARY:Diary\r\nDTSTART;VALUE=DATE:20270301\r\n"
                       "END:VJOURNAL\r\n"
                       "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:Party\r\nDTSTART;VALUE=DATE:20270301\r\n"
                       "STATUS:CANCELLED\r\nEND:VEVENT\r\n"
                       "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:Dinner\r\nDTSTART;VALUE=DATE:20270302\r\n"
                       "STATUS:CONFIRMED\r\nEND:VEVENT\r\n"
                       "BEGIN:VTODO\r\nUID:4\r\nSUMMARY:Buy milk\r\nEND:VTODO\r\n"
                       "END:VCALENDAR\r\n",
                       existing);
    // A reason that applies to one item names it, and the reasons come in the order of the file.
    // Dates are written month first.
    EXPECT_EQ(ImportSummary(mixed), "1 new event, 0 already there, 3 skipped.\n"
                                    "New events:\n"
                                    "03/02/2027, Dinner, once\n"
                                    "Skipped \"Diary\": it is a journal entry, not an event.\n"
                                    "Skipped \"Party\": it is cancelled.\n"
                                    "Skipped \"Buy milk\": it is a task, not an event.");
}

// A byte-order mark before the text, as some programs on Windows write it, is read over.
TEST(CalendarImport, AByteOrderMarkIsReadOver) {
    const Events existing;
    // The mark is a literal of its own because a hex escape runs on as long as hex digits follow,
    // and the B and E of BEGIN are such digits. A calendar and a contacts text are both tried, as
    // the kind of file is recognised by its first line.
    for (const std::string& text :
         {std::string("\xEF\xBB\xBF"
                      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                      "SUMMARY:Trip\r\nDTSTART;VALUE=DATE:20270801\r\nEND:VEVENT\r\n"
                      "END:VCALENDAR\r\n"),
          std::string("\xEF\xBB\xBF"
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Trip\r\n"
                      "BDAY:2027-08-01\r\nEND:VCARD\r\n")}) {
        SCOPED_TRACE(text);
        const ImportResult result = ImportCalendar(text, existing);
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(result.added.size(), 1u);
        EXPECT_EQ(TextOf(result.added[0]->name), "Trip");
    }
}

TEST(CalendarImport, WhatCannotBeRepresentedIsSkippedAndListed) {
    // The items share one UID on purpose of brevity, and still come out as thirteen separate
    // results: the UID does not decide whether two items are the same.
    const auto item = [](const char* summary, const char* lines) {
        return std::string("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:") + summary + "\r\n" + lines +
               "END:VEVENT\r\n";
    };
    // One item for each reason to refuse, and at the end one that fits, which shows that refused
    // items before it do not stop the import. Course and Lease end in different ways, by a count
    // and by a date, but share a reason.
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" +
        item("Gym", "DTSTART;VALUE=DATE:20270104\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n") +
        item("Stand-up", "DTSTART:20270104T090000\r\nRRULE:FREQ=DAILY\r\n") +
        item("Olympics", "DTSTART;VALUE=DATE:20280714\r\nRRULE:FREQ=YEARLY;INTERVAL=4\r\n") +
        item("Course", "DTSTART;VALUE=DATE:20270110\r\nRRULE:FREQ=MONTHLY;COUNT=6\r\n") +
        item("Lease", "DTSTART;VALUE=DATE:20270110\r\nRRULE:FREQ=MONTHLY;UNTIL=20271231\r\n") +
        item("Club", "DTSTART;VALUE=DATE:20270105\r\nRRULE:FREQ=MONTHLY;BYDAY=1TU\r\n") +
        item("Payday", "DTSTART;VALUE=DATE:20270131\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n") +
        item("Holiday trip", "DTSTART;VALUE=DATE:20270801\r\nDTEND;VALUE=DATE:20270815\r\n") +
        item("Moved", "DTSTART;VALUE=DATE:20270801\r\nRECURRENCE-ID;VALUE=DATE:20270731\r\n") +
        item("Dates", "DTSTART;VALUE=DATE:20270801\r\nRDATE;VALUE=DATE:20270901\r\n") +
        item("No date", "") + item("\xE6\x9D\xB1\xE4\xBA\xAC", "DTSTART;VALUE=DATE:20270801\r\n") +
        item("Kept", "DTSTART;VALUE=DATE:20270801\r\n") + "END:VCALENDAR\r\n";
    const Events existing;
    const ImportResult result = ImportCalendar(text, existing);
    ASSERT_EQ(result.error, "");
    ExpectEvents(result.added, {{Kind::kOnce, 1, 8, 2027, 5, "Meeting", "Kept"}});
    // Twelve items give eleven lines, since Course and Lease are counted together at the place of
    // the first of them. The last name is written in UTF-8 here as in the file, as it has no
    // stored form.
    EXPECT_EQ(ImportSummary(result),
              "1 new event, 0 already there, 12 skipped.\n"
              "New events:\n"
              "08/01/2027, Kept, once\n"
              "Skipped \"Gym\": repeats weekly.\n"
              "Skipped \"Stand-up\": repeats more often than monthly.\n"
              "Skipped \"Olympics\": repeats only every few years.\n"
              "Skipped 2 items: its repetition has an end date.\n"
              "Skipped \"Club\": repeats on a weekday or week rather than a fixed day.\n"
              "Skipped \"Payday\": repeats on the last day of the month.\n"
              "Skipped \"Holiday trip\": it lasts more than one day.\n"
              "Skipped \"Moved\": it changes one date of another item.\n"
              "Skipped \"Dates\": it lists several dates.\n"
              "Skipped \"No date\": it has no start date the program can hold.\n"
              "Skipped \"\xE6\x9D\xB1\xE4\xBA\xAC\": the name has characters that cannot be "
              "stored.");
}

// A repetition or another date of an item that libical cannot read (it drops the property,
// leaving an error in its place) or that holds a value no rule has: the item is skipped, not
// taken as something else, such as a one-time event.
TEST(CalendarImport, ItemsWhoseDatesCannotBeReadAreSkipped) {
    struct Case {
        const char* lines; // after DTSTART;VALUE=DATE:20270115
        const char* reason;
    };
    // The DTSTART is a good date in each case, so an item whose bad property was simply dropped
    // would look like a one-time event or a plain yearly one. The reason still follows the
    // property: a bad rule, a left-out date, an extra date and a bad end are told apart, and a
    // rule for another calendar system has a reason of its own.
    const Case cases[] = {
        {"RRULE:FREQ=YEARLY;INTERVAL=0\r\n", "its repetition rule cannot be read"},
        {"RRULE:FREQ=YEARLY;COUNT=-1\r\n", "its repetition rule cannot be read"},
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=0\r\n", "its repetition rule cannot be read"},
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=32\r\n", "its repetition rule cannot be read"},
        {"RRULE:FREQ=bogus\r\n", "its repetition rule cannot be read"},
        {"RRULE:FREQ=WEEKLY;INTERVAL=-1\r\n", "its repetition rule cannot be read"},
        {"RRULE:FREQ=YEARLY;FOO=1\r\n", "its repetition rule cannot be read"},
        {"RRULE:\r\n", "its repetition rule cannot be read"},
        {"RRULE:FREQ=YEARLY;BYMONTH=13\r\n", "its repetition rule cannot be read"},
        {"RRULE:FREQ=YEARLY;UNTIL=20271340\r\n", "its repetition rule cannot be read"},
        // One rule read and one not: the item is not the first alone.
        {"RRULE:FREQ=YEARLY\r\nRRULE:FREQ=YEARLY;BYMONTH=0\r\n",
         "its repetition rule cannot be read"},
        {"RRULE:FREQ=YEARLY;RSCALE=HEBREW\r\n", "repeats by another calendar"},
        {"RRULE:FREQ=YEARLY\r\nEXDATE:bad\r\n", "it leaves out some of its dates"},
        {"RDATE;VALUE=DATE:2027\r\n", "it lists several dates"},
        {"DTEND:garbage\r\n", "its end cannot be read"},
        {"DURATION:garbage\r\n", "its end cannot be read"},
    };
    const Events existing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const ImportResult result =
            ImportCalendar(std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                                       "SUMMARY:Club\r\nDTSTART;VALUE=DATE:20270115\r\n") +
                               c.lines + "END:VEVENT\r\nEND:VCALENDAR\r\n",
                           existing);
        // One unreadable item does not refuse the file, so the error must be empty while the item
        // is listed.
        ASSERT_EQ(result.error, "");
        EXPECT_TRUE(result.added.empty());
        EXPECT_EQ(ImportSummary(result), std::string("0 new events, 0 already there, 1 skipped.\n"
                                                     "Skipped \"Club\": ") +
                                             c.reason + ".");
    }
    // What libical reads with a complaint about a parameter alone is still the item's.
    const ImportResult kept = ImportCalendar(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Club\r\n"
        "DTSTART;VALUE=DATE:20270115\r\nRRULE;VALUE=DATE:FREQ=YEARLY\r\n"
        "DESCRIPTION;VALUE=BOGUS:in its RRULE property\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        existing);
    // The rule was read in spite of its odd parameter, so the item counts as yearly. Its
    // description holds the words of an error message about a rule, which must not be taken for
    // one.
    ExpectEvents(kept.added, {{Kind::kYearly, 15, 1, 2027, 14, "Birthday", "Club"}});
}

// Names are kept in cp1252, at most 20 characters long. Characters with a near equivalent are
// respelled and reported, while a name that would lose its sense or is blank is refused.
TEST(CalendarImport, NamesAreStoredInTheFilesCharacters) {
    struct Case {
        const char* utf8;
        const char* stored; // null: refused
        // Whether the import must report that the stored name differs from the file's. Turning an
        // escaped line break into a blank is not reported.
        bool changed;
    };
    // In the second row the d is written as a hex escape because a plain d would be read as part
    // of the escape before it. The long name is cut after exactly 20 characters, the t of twenty
    // being the last.
    const Case cases[] = {
        {"Zo\xC3\xAB \xE2\x82\xAC", "Zo\xEB \x80", false},    // in cp1252: as it is
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "L\xF3\x64z", true}, // "Łódź": Ł and ź respelled
        {"Andre\xCC\x81", "Andre", true},                     // a combining accent dropped
        {"Line\\nbreak", "Line break", false},                // an escaped line break
        {"A name longer than twenty", "A name longer than t", true}, // cut
        {"  ", nullptr, false},
        {"\xF0\x9F\x8E\x82 cake", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::string text = std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                                             "DTSTART;VALUE=DATE:20270801\r\nSUMMARY:") +
                                 c.utf8 + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const Events existing;
        const ImportResult result = ImportCalendar(text, existing);
        ASSERT_EQ(result.error, "");
        // A refused name must leave one skipped entry and no event. The continue keeps the checks
        // below from reading an event that is not there.
        if (!c.stored) {
            EXPECT_TRUE(result.added.empty());
            EXPECT_EQ(result.skipped.size(), 1u);
            continue;
        }
        ASSERT_EQ(result.added.size(), 1u);
        EXPECT_EQ(TextOf(result.added[0]->name), c.stored);
        // The list of changes holds one entry for a respelled, stripped or cut name and none for
        // one stored as it is.
        EXPECT_EQ(result.changed.size(), c.changed ? 1u : 0u);
    }
}

// vCard 3.0 and 4.0 as address books write them: folded lines, escapes, groups, a birthday
// without a year both ways.
constexpr char kContactsSample[] = "BEGIN:VCARD\r\n"
                                   "VERSION:3.0\r\n"
                                   "PRODID:-//Apple Inc.//Mac OS X 10.15//EN\r\n"
                                   "N:Doe;Jane;;;\r\n"
                                   "FN:Jane Do\r\n"
                                   " e\r\n"
                                   "item1.BDAY;value=date:1980-03-15\r\n"
                                   "END:VCARD\r\n"
                                   "BEGIN:VCARD\r\n"
                                   "VERSION:3.0\r\n"
                                   "FN:Smith\\, John\r\n"
                                   "BDAY;X-APPLE-OMIT-YEAR=1604:1604-07-04\r\n"
                                   "END:VCARD\r\n"
                                   "BEGIN:VCARD\r\n"
                                   "VERSION:4.0\r\n"
                                   "FN:Ren\xC3\xA9\r\n"
                                   "BDAY:--0315\r\n"
                                   "ANNIVERSARY:20090808T000000Z\r\n"
                                   "END:VCARD\r\n"
                                   "BEGIN:VCARD\r\n"
                                   "VERSION:4.0\r\n"
                                   "FN:No Dates\r\n"
                                   "EMAIL:nobody@example.com\r\n"
                                   "END:VCARD\r\n"
                                   "BEGIN:VCARD\r\n"
                                   "VERSION:4.0\r\n"
                                   "FN:Old Friend\r\n"
                                   "BDAY;VALUE=text:circa 1800\r\n"
                                   "END:VCARD\r\n";

TEST(CalendarImport, BirthdaysAndAnniversariesOfContacts) {
    const Events existing;
    const ImportResult result = ImportCalendar(kContactsSample, existing);
    ASSERT_EQ(result.error, "");
    // The folded name is joined to Jane Doe. The second card's year equals its omit-year
    // parameter, so it counts as no year, like the --0315 of the third. That card has two dates
    // and gives two events, and of its anniversary's time stamp the date is kept. Each event of a
    // contact is yearly with 14 days' notice.
    ExpectEvents(result.added, {
                                   {Kind::kYearly, 15, 3, 1980, 14, "Birthday", "Jane Doe"},
                                   {Kind::kYearly, 4, 7, 0, 14, "Birthday", "Smith, John"},
                                   {Kind::kYearly, 15, 3, 0, 14, "Birthday", "Ren\xE9"},
                                   {Kind::kYearly, 8, 8, 2009, 14, "Aniversary", "Ren\xE9"},
                               });
    // Names are shown in UTF-8 although they are stored in cp1252, and a date without a year as
    // month and day. A birthday given as free text is refused with a reason of its own, different
    // from that of a contact without any date.
    EXPECT_EQ(ImportSummary(result),
              "4 new events, 0 already there, 2 skipped.\n"
              "New events:\n"
              "03/15/1980, Jane Doe, yearly\n"
              "07/04, Smith, John, yearly\n"
              "03/15, Ren\xC3\xA9, yearly\n"
              "08/08/2009, Ren\xC3\xA9, yearly\n"
              "Skipped \"No Dates\": the contact has no birthday or anniversary.\n"
              "Skipped \"Old Friend\": its birthday is not a whole date.");
}

// vCard 2.1 as Android's contacts export writes it: names quoted-printable in UTF-8, a long one
// over a soft line break ("=" at the line's end, the next line without a blank), a card with
// N alone; and as older phones write it, in ISO-8859-1, or with the soft break folded.
TEST(CalendarImport, Vcard21NamesAreDecoded) {
    // The cards cover a name broken over two lines in the middle of a word, cards with N alone, a
    // name in ISO-8859-1, one whose two-byte letter is split by the line break, and one whose N
    // has five empty parts.
    constexpr char text[] =
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=\r\n"
        "ller\r\n"
        "BDAY:1980-03-15\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Schr=C3=B6der;Gerhard;;;\r\n"
        "BDAY:1944-04-07\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N:;Cher;;;\r\n"
        "BDAY:1946-05-20\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Ren=E9 =3D Ren=C3\r\n"
        "BDAY:1975-07-04\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Zo=C3=\r\n"
        " =AB=\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N:;;;;\r\n"
        "BDAY:2001-02-03\r\n"
        "END:VCARD\r\n";
    const Events existing;
    const ImportResult result = ImportCalendar(text, existing);
    ASSERT_EQ(result.error, "");
    // N holds the family name first, so Müller;Jürgen style parts are turned round when FN is
    // missing, as with Gerhard; an empty family name leaves Cher without a leading blank. In the
    // ISO-8859-1 card =3D is an equals sign and =C3 a letter by itself, not the first half of a
    // UTF-8 pair.
    ExpectEvents(result.added,
                 {
                     {Kind::kYearly, 15, 3, 1980, 14, "Birthday", "J\xFCrgen M\xFCller"},
                     {Kind::kYearly, 7, 4, 1944, 14, "Birthday", "Gerhard Schr\xF6\x64\x65r"},
                     {Kind::kYearly, 20, 5, 1946, 14, "Birthday", "Cher"},
                     {Kind::kYearly, 4, 7, 1975, 14, "Birthday", "Ren\xE9 = Ren\xC3"},
                 });
    // The fifth card has no date and is refused, but its name in the message shows that the split
    // letter was put together. The last has a birthday and no name, so a placeholder stands in the
    // summary.
    EXPECT_EQ(ImportSummary(result, 0),
              "4 new events, 0 already there, 2 skipped.\n"
              "Skipped \"Zo\xC3\xAB\": the contact has no birthday or anniversary.\n"
              "Skipped \"(no name)\": it has no name.");
}

// Anniversaries as address books keep them beside the standard's: Apple's labelled dates (the
// label in the date's group, before or after it; other labels are no anniversaries),
// Evolution's, KAddressBook's and Android's own (an event of kind 1; kind 2 is "other").
TEST(CalendarImport, AnniversariesOfAddressBooksOwnProperties) {
    constexpr char text[] =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n"
        "item1.X-ABDATE;type=pref:2009-08-08\r\n"
        "item1.X-ABLabel:_$!<Anniversary>!$_\r\n"
        "item2.X-ABLabel:_$!<Other>!$_\r\n"
        "item2.X-ABDATE:2015-05-05\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\n"
        "item3.X-ABLabel:_$!<Anniversary>!$_\r\n"
        "item3.X-ABDATE;X-APPLE-OMIT-YEAR=1604:1604-06-01\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Only Other\r\n"
        "item1.X-ABDATE:2015-05-05\r\n"
        "item1.X-ABLabel:_$!<Other>!$_\r\n"
        "item2.X-ABLabel:_$!<Anniversary>!$_\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eve\r\nX-EVOLUTION-ANNIVERSARY:2001-09-01\r\nEND:"
        "VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kai\r\nX-KADDRESSBOOK-X-Anniversary:2003-10-10\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Droid;Andy;;;\r\nBDAY:1990-01-02\r\n"
        "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;2011-11-11;1;;;;;;;;;;;;;\r\n"
        "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;2012-12-12;2;;;;;;;;;;;;;\r\n"
        "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Andy;1;;;;;;;;;;;;;\r\n"
        "END:VCARD\r\n";
    const Events existing;
    const ImportResult result = ImportCalendar(text, existing);
    ASSERT_EQ(result.error, "");
    // Anna's label follows its date and Bob's comes before it, so a label is matched by its group,
    // not by position. Bob's year 1604 is the omit-year value and becomes 0. Andy has a birthday
    // and one anniversary: the event of kind 2 and the nickname add nothing.
    ExpectEvents(result.added, {
                                   {Kind::kYearly, 8, 8, 2009, 14, "Aniversary", "Anna"},
                                   {Kind::kYearly, 1, 6, 0, 14, "Aniversary", "Bob"},
                                   {Kind::kYearly, 1, 9, 2001, 14, "Aniversary", "Eve"},
                                   {Kind::kYearly, 10, 10, 2003, 14, "Aniversary", "Kai"},
                                   {Kind::kYearly, 2, 1, 1990, 14, "Birthday", "Andy Droid"},
                                   {Kind::kYearly, 11, 11, 2011, 14, "Aniversary", "Andy Droid"},
                               });
    // Only Other has a date and an anniversary label, but in different groups, item1 and item2.
    // They must not be paired, which leaves the card without a usable date.
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(result.skipped[0].item, "Only Other");
    EXPECT_EQ(result.skipped[0].reason, "the contact has no birthday or anniversary");
}

TEST(CalendarImport, EventsAlreadyThereAreNotAddedTwice) {
    Events existing;
    // Stored with 3 days' notice while the import would give 14. It still counts as the same
    // event, so a notice the user has changed does not bring in a second copy.
    existing.Add(MakeEvent(Kind::kYearly, 15, 3, 1980, 3, "Jane Doe", "Birthday"));
    // Another date or recurrence is another event.
    existing.Add(MakeEvent(Kind::kYearly, 15, 3, 0, 3, "Ren\xE9", "Birthday"));
    std::string text = kContactsSample;
    // Repeats a birthday that the sample holds and that is there already, so the same record is
    // found twice in one file.
    text += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ren\xC3\xA9\r\nBDAY:--0315\r\nEND:VCARD\r\n";
    const ImportResult result = ImportCalendar(text, existing);
    ExpectEvents(result.added, {
                                   {Kind::kYearly, 4, 7, 0, 14, "Birthday", "Smith, John"},
                                   {Kind::kYearly, 8, 8, 2009, 14, "Aniversary", "Ren\xE9"},
                               });
    // Jane Doe once and René's birthday twice. René's anniversary has the same name but another
    // date and is added.
    EXPECT_EQ(result.duplicates, 3);

    Events some;
    some.Add(MakeEvent(Kind::kOnce, 1, 8, 2027, 5, "Trip", "Meeting"));
    // The first item equals the stored trip. The second has the same name and date but repeats, so
    // it is new. The third equals the second, which is not among the existing events but was added
    // from this very file.
    constexpr char twice[] = "BEGIN:VCALENDAR\r\n"
                             "BEGIN:VEVENT\r\nUID:1\r\nDTSTART;VALUE=DATE:20270801\r\n"
                             "SUMMARY:Trip\r\nEND:VEVENT\r\n"
                             "BEGIN:VEVENT\r\nUID:2\r\nDTSTART;VALUE=DATE:20270801\r\n"
                             "RRULE:FREQ=YEARLY\r\nSUMMARY:Trip\r\nEND:VEVENT\r\n"
                             "BEGIN:VEVENT\r\nUID:3\r\nDTSTART;VALUE=DATE:20270801\r\n"
                             "RRULE:FREQ=YEARLY\r\nSUMMARY:Trip\r\nEND:VEVENT\r\n"
                             "END:VCALENDAR\r\n";
    const ImportResult again = ImportCalendar(twice, some);
    ExpectEvents(again.added, {{Kind::kYearly, 1, 8, 2027, 14, "Birthday", "Trip"}});
    // One match with a stored event and one with an event just added, so the import has to compare
    // with both.
    EXPECT_EQ(again.duplicates, 2);
}

TEST_F(CalendarExchange, OwnExportReadsBackAsTheSameEvents) {
    const std::string text = ExportCalendar(events, holidays, TDate(26, 12, 2026), 10);
    Events none;
    ImportResult result = ImportCalendar(text, none);
    ASSERT_EQ(result.error, "");
    // The notice survives the trip: -P13DT15H is more than 13 days, and the part of a day counts
    // as a whole one, which gives 14 again. The no-year marker turns the start year 2000 back into
    // 0, and the last day of February starting on the 29th is read as day 29. The disabled event
    // was not exported and so is missing.
    ExpectEvents(result.added, {
                                   {Kind::kYearly, 15, 3, 1980, 14, "Birthday", "Jane"},
                                   {Kind::kYearly, 29, 2, 2000, 10, "Birthday", "Leap Baby"},
                                   {Kind::kYearly, 31, 12, 0, 3, "Aniversary", "No Year"},
                                   {Kind::kYearly, 29, 2, 0, 3, "Birthday", "Leap No Year"},
                                   {Kind::kMonthly, 31, 0, 0, 5, "Bill", "Rent"},
                                   {Kind::kMonthly, 15, 0, 0, 5, "Bill", "Phone"},
                                   {Kind::kOnce, 1, 6, 2027, 5, "Meeting", "Dentist"},
                               });
    // The holidays are the table's, not events.
    ASSERT_EQ(result.skipped.size(), 10u);
    EXPECT_EQ(result.skipped[0].item, "Christmas");
    // Holidays are recognised and refused, because they would otherwise come back as events beside
    // the table that already shows them.
    EXPECT_EQ(result.skipped[0].reason, "it is a holiday of Quillane's own table");
    // Importing it over the same events adds none of them again.
    const ImportResult again = ImportCalendar(text, events);
    // Reading the export over its own source must change nothing: seven items match and none is
    // new.
    EXPECT_TRUE(again.added.empty());
    EXPECT_EQ(again.duplicates, 7);
}

// A yearly event without a year on a day its month lacks (31 April, 30 February) is in a
// calendar on the month's last day, as the list shows it: read back, whichever year the file
// starts it in, it is the event already there.
TEST_F(CalendarExchange, OwnExportOfADayPastTheMonthsEndIsKnownAgain) {
    // These two are stored with days 31 and 30 that April and February do not have, while the file
    // shows the month's last day. The comparison has to bridge that difference.
    events.Add(MakeEvent(Kind::kYearly, 31, 4, 0, 3, "April End", "Birthday"));
    events.Add(MakeEvent(Kind::kYearly, 30, 2, 0, 3, "February End", "Birthday"));
    for (const TDate today : {TDate(26, 12, 2026), TDate(3, 7, 2029)}) {
        SCOPED_TRACE(Ymd(today));
        const ImportResult again =
            ImportCalendar(ExportCalendar(events, holidays, today, 10), events);
        EXPECT_TRUE(again.added.empty());
        // The fixture's seven events and the two added here.
        EXPECT_EQ(again.duplicates, 9);
    }
    // Writes such an item by hand with a start year of the caller's choice, so that the match
    // cannot depend on the year the export uses.
    const auto item = [](const char* name, const char* start, int month) {
        return std::string("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:") + name +
               "\r\nDTSTART;VALUE=DATE:" + start +
               "\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=" + std::to_string(month) +
               "\r\nX-QUILLANE-NO-YEAR:1\r\nCATEGORIES:Birthday\r\n" + "END:VEVENT\r\n";
    };
    const ImportResult other_years =
        ImportCalendar("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + item("April End", "20230430", 4) +
                           item("February End", "20270228", 2) +
                           item("February End", "20280229", 2) + "END:VCALENDAR\r\n",
                       events);
    EXPECT_TRUE(other_years.added.empty());
    // February's last day is the 28th in the 2027 item and the 29th in the 2028 one, and both must
    // match the stored day 30.
    EXPECT_EQ(other_years.duplicates, 3);
}

// One event as a calendar of its own, for a calendar folder: the UID and DTSTAMP the caller
// gives, a start and rule of the record's own, alarms at the notice days and on the day; read
// back, it is the same record.
TEST(CalendarItem, EachEventIsItsOwnCalendarAndReadsBackAsTheSameRecord) {
    struct Case {
        // Used in both directions: the event is made from it, and after the round trip the import
        // is compared with it.
        Want record;
        const char* start;
        const char* rule;
        std::vector<std::string> triggers;
    };
    // The last alarm is always at 09:00 on the day, PT9H after midnight. Notice adds one before
    // it: 1 day gives -PT15H, which is 09:00 the day before, and 99 days give -P98DT15H. Notice 0
    // leaves PT9H alone.
    const Case cases[] = {
        {{Kind::kOnce, 1, 6, 2027, 0, "Meeting", "Dentist"}, "20270601", "", {"PT9H"}},
        {{Kind::kOnce, 29, 2, 2028, 5, "Meeting", "Leap meeting"},
         "20280229",
         "",
         {"-P4DT15H", "PT9H"}},
        {{Kind::kYearly, 15, 3, 1980, 14, "Birthday", "Jane"},
         "19800315",
         "FREQ=YEARLY;BYMONTHDAY=15;BYMONTH=3",
         {"-P13DT15H", "PT9H"}},
        {{Kind::kYearly, 29, 2, 1996, 1, "Birthday", "Leap Baby"},
         "19960229",
         "FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2",
         {"-PT15H", "PT9H"}},
        {{Kind::kYearly, 31, 12, 0, 3, "Aniversary", "No Year"},
         "20001231",
         "FREQ=YEARLY;BYMONTHDAY=31;BYMONTH=12",
         {"-P2DT15H", "PT9H"}},
        {{Kind::kYearly, 29, 2, 0, 0, "Birthday", "Leap No Year"},
         "20000229",
         "FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2",
         {"PT9H"}},
        {{Kind::kMonthly, 31, 0, 0, 5, "Bill", "Rent"},
         "20000131",
         "FREQ=MONTHLY;BYMONTHDAY=31",
         {"-P4DT15H", "PT9H"}},
        {{Kind::kMonthly, 1, 0, 0, 99, "Bill", "Phone"},
         "20000101",
         "FREQ=MONTHLY;BYMONTHDAY=1",
         {"-P98DT15H", "PT9H"}},
    };
    const Events none;
    for (const Case& c : cases) {
        const Want& w = c.record;
        SCOPED_TRACE(w.name);
        // MakeEvent takes the name before the type, while Want lists the type first, so the two
        // must not be swapped here.
        const auto event = MakeEvent(w.kind, w.day, w.month, w.year, w.days, w.name, w.type);
        std::string text;
        {
            // The second date is set while the first still stands and is undone before it, as both
            // end with the block in reverse order.
            FixedToday today(TDate(26, 12, 2026));
            text = EventItemText(*event, "item-7@example.org", 1767225600); // 2026-01-01
            FixedToday later(TDate(3, 7, 2031));
            // Nothing of it moves with the date.
            EXPECT_EQ(EventItemText(*event, "item-7@example.org", 1767225600), text);
        }
        const Parsed calendar(icalparser_parse_string(text.c_str()));
        ASSERT_TRUE(calendar);
        ASSERT_EQ(icalcomponent_isa(calendar.get()), ICAL_VCALENDAR_COMPONENT);
        EXPECT_TRUE(icalcomponent_get_first_property(calendar.get(), ICAL_PRODID_PROPERTY));
        EXPECT_TRUE(icalcomponent_get_first_property(calendar.get(), ICAL_VERSION_PROPERTY));
        // The calendar must hold its one VEVENT and nothing else. All-day dates need no time zone
        // block, so none may appear.
        ASSERT_EQ(icalcomponent_count_components(calendar.get(), ICAL_ANY_COMPONENT), 1);
        icalcomponent* e = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
        ASSERT_TRUE(e);
        EXPECT_STREQ(icalcomponent_get_uid(e), "item-7@example.org");
        // The time stamp given as seconds since 1970 must come out as UTC, and 1767225600 is
        // midnight on 1 January 2026.
        EXPECT_EQ(text.find("DTSTAMP:20260101T000000Z\r\n") != std::string::npos, true);
        const icaltimetype start = icalcomponent_get_dtstart(e);
        EXPECT_TRUE(start.is_date);
        EXPECT_EQ(Ymd(start), c.start);
        EXPECT_EQ(RuleText(e), c.rule);
        std::vector<std::string> triggers;
        // Walks the alarms itself because TriggerText stops at the first, and here their number
        // and order matter too.
        for (icalcomponent* alarm = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT);
             alarm; alarm = icalcomponent_get_next_component(e, ICAL_VALARM_COMPONENT)) {
            EXPECT_EQ(icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY) != nullptr,
                      true);
            triggers.emplace_back(icaldurationtype_as_ical_string(
                icalproperty_get_trigger(
                    icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY))
                    .duration));
        }
        EXPECT_EQ(triggers, c.triggers);

        const ImportResult back = ImportCalendar(text, none);
        ASSERT_EQ(back.error, "");
        // A notice of 0 has to survive as 0. It does because of the alarm on the day: without any
        // alarm the dentist's item would come back with the default of 5.
        ExpectEvents(back.added, {w});
    }
    // Without a stamp of its own, a fixed one.
    const auto event = MakeEvent(Kind::kOnce, 1, 6, 2027, 0, "Dentist", "Meeting");
    // The short form without a time gives 1 January 2000, so a text made twice from the same
    // record is the same.
    EXPECT_NE(EventItemText(*event, "u").find("DTSTAMP:20000101T000000Z\r\n"), std::string::npos);
    // A record with no date in any year has no item.
    EXPECT_EQ(EventItemText(*MakeEvent(Kind::kYearly, 31, 13, 1980, 0, "Nowhen", "Birthday"), "u"),
              "");
}

// The export's events do not move with the day it is made, and each is the item's own VEVENT.
TEST_F(CalendarExchange, ExportedEventsAreTheSameWhateverTheDay) {
    // The holidays are left out because the dates of movable feasts start with the year of the
    // export and would make the two texts differ.
    holidays.num_holidays = 0;
    const std::string text = ExportCalendar(events, holidays, TDate(26, 12, 2026), 10);
    EXPECT_EQ(ExportCalendar(events, holidays, TDate(3, 7, 2031), 10), text);
    const Parsed calendar(icalparser_parse_string(text.c_str()));
    ASSERT_TRUE(calendar);
    auto items = EventsBySummary(calendar.get());
    for (const auto& e : events) {
        if (e->disable)
            continue;
        SCOPED_TRACE(TextOf(e->name));
        ASSERT_EQ(items.count(std::string(TextOf(e->name))), 1u);
        const char* uid = icalcomponent_get_uid(items[std::string(TextOf(e->name))]);
        // Uses the UID found in the export, since the caller of EventItemText has to supply one.
        // The time stamp is left to its default, so the export must use the same fixed stamp for
        // the texts to match.
        const std::string item = EventItemText(*e, uid);
        const std::size_t begin = item.find("BEGIN:VEVENT\r\n");
        const std::size_t end = item.find("END:VEVENT\r\n");
        ASSERT_NE(end, std::string::npos);
        // Compares the VEVENT byte for byte from its first line up to its end line, and leaves out
        // the calendar header around it. A difference in folding or in the order of properties
        // would show here.
        EXPECT_NE(text.find(item.substr(begin, end - begin)), std::string::npos);
    }
}

// A writer that fails ends the export there.
TEST_F(CalendarExchange, AFailedWriteEndsTheExport) {
    // Enough events that the text does not fit into a single piece. With fewer, the writer might
    // be called once and its failure on the second call not be reached. Days stay within 1 to 28,
    // so each date exists.
    for (int i = 0; i < 2000; ++i)
        events.Add(MakeEvent(Kind::kYearly, 1 + i % 28, 1 + i % 12, 1950 + i % 50, 14, "Friend",
                             "Birthday"));
    int calls = 0;
    std::size_t written = 0;
    EXPECT_FALSE(
        WriteCalendar(events, holidays, TDate(26, 12, 2026), 10, [&](std::string_view piece) {
            written += piece.size();
            // The first piece is accepted and the second refused. The size is added before that,
            // so written includes the refused piece.
            return ++calls < 2;
        }));
    // Exactly two calls: after the refusal no further piece may be offered, and the text handed
    // over stays shorter than the full export.
    EXPECT_EQ(calls, 2);
    EXPECT_LT(written, ExportCalendar(events, holidays, TDate(26, 12, 2026), 10).size());
}

// The summary counts the skipped and the changed by reason and names the first new events: an
// address book of hundreds, or a calendar of the program's own with its holidays, stays a few
// lines.
TEST_F(CalendarExchange, TheSummaryGroupsByReasonAndNamesTheFirstNewEvents) {
    // Makes a card with or without a birthday. An empty date leaves the line out altogether, which
    // gives the reason about a missing date instead of the one about a bad date.
    const auto card = [](const std::string& name, const std::string& date) {
        return "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + name + "\r\n" +
               (date.empty() ? "" : "BDAY:" + date + "\r\n") + "END:VCARD\r\n";
    };
    // Three of these six cards have a usable date; with the twelve friends made below that makes
    // 15 new events. Two lack a date and one holds free text, which gives three skipped.
    std::string cards = card("\xC5\x81ukasz", "--0101") + card("Nobody", "") +
                        card("Maximilian Alexander Schmidt", "1980-02-02") +
                        card("Vague", "circa 1800") + card("Bartholomew Fitzgerald", "--0303") +
                        card("Nobody Else", "");
    for (int i = 4; i <= 15; ++i) {
        char name[16], date[16];
        std::snprintf(name, sizeof name, "Friend %02d", i);
        std::snprintf(date, sizeof date, "--04%02d", i);
        cards += card(name, date);
    }
    const auto item = [](const char* summary, const char* rule) {
        return std::string("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:") + summary +
               "\r\nDTSTART;VALUE=DATE:20270104\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n";
    };
    // The reasons are mixed on purpose, weekly, ended, weekly, ended, weekly, so that grouping has
    // to collect items that do not follow one another.
    const std::string mixed = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + item("Gym", "FREQ=WEEKLY") +
                              item("Course", "FREQ=MONTHLY;COUNT=6") +
                              item("Yoga", "FREQ=WEEKLY;BYDAY=TU") + item("Rent", "FREQ=MONTHLY") +
                              item("Lease", "FREQ=MONTHLY;UNTIL=20271231") +
                              item("Swim", "FREQ=WEEKLY") + "END:VCALENDAR\r\n";
    const std::string own = ExportCalendar(events, holidays, TDate(26, 12, 2026), 10);

    struct Case {
        const char* what;
        std::string text;
        // A reference, so none and the fixture's events have to outlive the table of cases.
        const Events& existing;
        // How many new events the summary may name. The rest is given as a number, and 0 drops the
        // list with its heading.
        std::size_t listed;
        std::string summary;
    };
    const Events none;
    // The first ten of the 15: three cards from the start and the friends 04 to 10, so 5 more
    // remain. Both long names are cut at 20 characters, which ends one of them neatly after
    // Alexander and the other in the middle of a word.
    const std::string first_ten_cards = "01/01, Lukasz, yearly\n"
                                        "02/02/1980, Maximilian Alexander, yearly\n"
                                        "03/03, Bartholomew Fitzgera, yearly\n"
                                        "04/04, Friend 04, yearly\n"
                                        "04/05, Friend 05, yearly\n"
                                        "04/06, Friend 06, yearly\n"
                                        "04/07, Friend 07, yearly\n"
                                        "04/08, Friend 08, yearly\n"
                                        "04/09, Friend 09, yearly\n"
                                        "04/10, Friend 10, yearly\n";
    // The one respelled name is shown with its stored form, the two cut ones are only counted.
    // With no list of new events these lines are still given.
    const std::string card_notes =
        "Changed \"\xC5\x81ukasz\": name respelled for the file's characters: Lukasz\n"
        "Changed 2 names: name cut to 20 characters.\n"
        "Skipped 2 items: the contact has no birthday or anniversary.\n"
        "Skipped \"Vague\": its birthday is not a whole date.";
    const Case cases[] = {
        {"own export", own, none, kSummaryListedAdds,
         "7 new events, 0 already there, 10 skipped.\n"
         "New events:\n"
         "03/15/1980, Jane, yearly\n"
         "02/29/2000, Leap Baby, yearly\n"
         "12/31, No Year, yearly\n"
         "02/29, Leap No Year, yearly\n"
         "day 31, Rent, monthly\n"
         "day 15, Phone, monthly\n"
         "06/01/2027, Dentist, once\n"
         "Skipped 10 items: it is a holiday of Quillane's own table."},
        {"own export again", own, events, kSummaryListedAdds,
         "0 new events, 7 already there, 10 skipped.\n"
         "Skipped 10 items: it is a holiday of Quillane's own table."},
        {"15 contacts", cards, none, kSummaryListedAdds,
         "15 new events, 0 already there, 3 skipped.\nNew events:\n" + first_ten_cards +
             "... and 5 more.\n" + card_notes},
        {"15 contacts, none listed", cards, none, 0,
         "15 new events, 0 already there, 3 skipped.\n" + card_notes},
        {"reasons mixed", mixed, none, kSummaryListedAdds,
         "1 new event, 0 already there, 5 skipped.\n"
         "New events:\n"
         "day 4, Rent, monthly\n"
         "Skipped 3 items: repeats weekly.\n"
         "Skipped 2 items: its repetition has an end date."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult result = ImportCalendar(c.text, c.existing);
        ASSERT_EQ(result.error, "");
        // Compares the whole text, so the order is checked too: counts, new events, changes, then
        // what was skipped.
        EXPECT_EQ(ImportSummary(result, c.listed), c.summary);
    }
}

// The counts an export gives are of the items its text holds: not the disabled event or the
// switched-off holiday, nor an event whose record holds no date.
TEST_F(CalendarExchange, ExportCountsTheEventsAndHolidaysItWrites) {
    // There is no month 13, so this enabled event has no date to write and must not raise the
    // count above seven.
    events.Add(MakeEvent(Kind::kYearly, 31, 13, 1980, 14, "No Such Month", "Birthday"));
    ExportCounts counts;
    const std::string text = ExportCalendar(events, holidays, TDate(26, 12, 2026), 10, &counts);
    EXPECT_EQ(counts.events, 7);
    EXPECT_EQ(counts.holidays, 10);
    const Parsed calendar(icalparser_parse_string(text.c_str()));
    ASSERT_TRUE(calendar);
    // Counts the two sorts independently of the export's own numbers by the ending of the UID,
    // which tells the holidays from the events.
    int holiday_items = 0, event_items = 0;
    for (icalcomponent* e =
             icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
         e; e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT))
        ++(std::string_view(icalcomponent_get_uid(e)).ends_with("-holiday@quillane") ? holiday_items
                                                                                     : event_items);
    // Compared with the items read back from the text, so a count taken before an item is dropped
    // would not pass.
    EXPECT_EQ(event_items, counts.events);
    EXPECT_EQ(holiday_items, counts.holidays);
}

TEST(CalendarImport, BadInputIsRefusedWithAMessage) {
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // The binary case gives its length, 17 bytes for the first line and 3 more, because a plain
    // literal would end at the zero byte. The two cut files begin correctly, so they are refused
    // for the missing end and not for their kind.
    const Case cases[] = {
        {"empty", "", "The file is not a calendar (iCalendar) or contacts (vCard) file."},
        {"text", "Dear John,\nhappy birthday\n",
         "The file is not a calendar (iCalendar) or contacts (vCard) file."},
        {"binary", std::string("BEGIN:VCALENDAR\r\n\0\x01\x02", 20),
         "The file is not a calendar or contacts file: it holds binary data."},
        {"calendar cut short",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270801\r\nSUMMARY:Tr",
         "The calendar file is cut short: it does not end its calendar."},
        {"card cut short", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jane\r\nBDAY:--0315\r\n",
         "The contacts file is cut short: it does not end its last card."},
    };
    const Events existing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult result = ImportCalendar(c.text, existing);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(result.added.empty());
        // With an error set the summary is the message alone, without a line of zero counts.
        EXPECT_EQ(ImportSummary(result), c.error);
    }
    // A card that ends but is damaged inside.
    const ImportResult damaged =
        ImportCalendar("BEGIN:VCARD\r\nBEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n", existing);
    // Nothing may be added from a card begun twice and ended once. Whether this is reported as an
    // error or as a skipped item is left open.
    EXPECT_TRUE(damaged.added.empty());
}

// The program's own export of many events reads back from its file, each item parsed alone;
// an item too large to read small refuses the file.
TEST(CalendarImport, LargeFilesAreReadItemByItem) {
    TempDir dir;
    Events events;
    for (int i = 0; i < 15000; ++i) {
        // Room for the 20 characters a name can have and the closing zero. The number makes each
        // name different, so no event is taken for a copy of another.
        char name[21];
        std::snprintf(name, sizeof name, "Person %d", i);
        events.Add(
            MakeEvent(Kind::kYearly, 1 + i % 28, 1 + i % 12, 1930 + i % 90, 14, name, "Birthday"));
    }
    HolidayClass no_holidays;
    no_holidays.num_holidays = 0;
    const std::string text = ExportCalendar(events, no_holidays, TDate(26, 12, 2026), 10);
    // Makes sure the file as a whole is larger than the 4 MB allowed for one item. Otherwise the
    // test would not show that the limit applies to items and not to the file.
    ASSERT_GT(text.size(), 4u * 1024 * 1024);
    WriteBytes(dir.File("many.ics"), text);
    const Events none;
    const ImportResult result = ImportCalendarFile(dir.File("many.ics").c_str(), none);
    ASSERT_EQ(result.error, "");
    // Adding 0u turns the container's count into an unsigned number, which avoids comparing signed
    // with unsigned.
    ASSERT_EQ(result.added.size(), events.GetItemsInContainer() + 0u);
    EXPECT_EQ(TextOf(result.added.back()->name), "Person 14999");
    // 14999 % 90 is 59, so the last person was born in 1989. Checking the last entry shows that
    // the file was read to its end.
    EXPECT_EQ(result.added.back()->Year, 1930u + 14999 % 90);

    // Over the limit in a single line. The two texts below pass it in other ways: many short lines
    // that add up, and one value folded into short lines.
    const std::string big(kMaxImportItemBytes + 1000, 'a');
    std::string many_lines;
    while (many_lines.size() <= kMaxImportItemBytes + kMaxImportItemBytes / 10)
        many_lines += "X-NOTE:" + std::string(70, 'b') + "\r\n";
    std::string folded;
    // Cuts the long value into pieces of 74 bytes and puts a line break and a blank before each
    // but the first, so no physical line is long.
    for (std::size_t pos = 0; pos < big.size(); pos += 74)
        folded += (pos == 0 ? "" : "\r\n ") + big.substr(pos, 74);
    const std::string calendar = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                                 "DTSTART;VALUE=DATE:20270101\r\n";
    const std::string end = "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const std::string cases[] = {
        calendar + "SUMMARY:" + big + "\r\n" + end,
        calendar + "SUMMARY:" + folded + "\r\n" + end,
        calendar + "SUMMARY:Many\r\n" + many_lines + end,
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + folded + "\r\nBDAY:19600320\r\nEND:VCARD\r\n",
    };
    for (const std::string& c : cases) {
        // The trace shows the first 60 characters, as a failure would otherwise print megabytes.
        SCOPED_TRACE(c.substr(0, 60));
        const ImportResult refused = ImportCalendar(c, none);
        EXPECT_EQ(
            refused.error,
            "The file holds an item larger than 4 MB, which no calendar or contacts item is.");
        // The refusal covers the file, so no event may be handed over beside the error.
        EXPECT_TRUE(refused.added.empty());
    }
}

// A calendar may define its time zones after the items that use them.
TEST(CalendarImport, TimeZonesCountWhereverTheCalendarDefinesThem) {
    // Start and end are written in different ways, one in the custom zone and one in UTC, so the
    // length of the item depends on knowing the zone: midnight at +14:00 is 10:00 UTC on the 14th.
    const std::string item = "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Call\r\n"
                             "DTSTART;TZID=Custom/East:20270115T000000\r\n"
                             "DTEND:20270115T230000Z\r\nEND:VEVENT\r\n";
    const std::string zone = "BEGIN:VTIMEZONE\r\nTZID:Custom/East\r\nBEGIN:STANDARD\r\n"
                             "DTSTART:19700101T000000\r\nTZOFFSETFROM:+1400\r\n"
                             "TZOFFSETTO:+1400\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const Events none;
    // 14 hours east of UTC, the call starts the day before and lasts 37 hours.
    for (const std::string& text : {"BEGIN:VCALENDAR\r\n" + zone + item + "END:VCALENDAR\r\n",
                                    "BEGIN:VCALENDAR\r\n" + item + zone + "END:VCALENDAR\r\n"}) {
        const ImportResult result = ImportCalendar(text, none);
        // Both orders must give the same result. With the zone missed, the call would run from
        // 00:00 to 23:00 on one date and be added.
        ASSERT_EQ(result.skipped.size(), 1u);
        EXPECT_EQ(result.skipped[0].reason, "it lasts more than one day");
    }
    // A zone of another calendar in the file is not this one's: the times are floating.
    const ImportResult other =
        ImportCalendar("BEGIN:VCALENDAR\r\n" + zone + "END:VCALENDAR\r\nBEGIN:VCALENDAR\r\n" +
                           item + "END:VCALENDAR\r\n",
                       none);
    // Zones are kept apart by calendar: the first one's definition must not reach the item in the
    // second.
    EXPECT_EQ(other.added.size(), 1u);
}

TEST(CalendarImport, FilesAreReadAsTheDataFilesAre) {
    TempDir dir;
    const Events existing;
    WriteBytes(dir.File("good.vcf"), kContactsSample);
    // The same four events as when the sample is passed in as text, so the file route adds nothing
    // and loses nothing.
    EXPECT_EQ(ImportCalendarFile(dir.File("good.vcf").c_str(), existing).added.size(), 4u);
    EXPECT_EQ(ImportCalendarFile(dir.File("missing.ics").c_str(), existing).error,
              "The file does not exist.");
    std::string huge = "BEGIN:VCALENDAR\r\n";
    // The header makes it look like a calendar, and together with kMaxImportBytes of filler the
    // file is just 17 bytes over the limit.
    huge += std::string(kMaxImportBytes, 'x');
    WriteBytes(dir.File("huge.ics"), huge);
    EXPECT_EQ(ImportCalendarFile(dir.File("huge.ics").c_str(), existing).error,
              "The file is too large for a calendar or contacts file (more than 64 MB).");
    for (const SpecialFile kind : kSpecialFiles) {
        SCOPED_TRACE(NameOf(kind));
        // The path is the same for each kind, which is why it is removed at the end of the round.
        const std::string path = dir.File("special.ics");
        MakeSpecialFile(kind, path);
        const ImportResult result = ImportCalendarFile(path.c_str(), existing);
        // The import has to find out what the path is before it reads, since reading from a pipe
        // without a writer could wait without end.
        EXPECT_EQ(result.error, "That is not a file (a folder, a pipe or a device).");
        EXPECT_TRUE(result.added.empty());
        std::filesystem::remove_all(path);
    }
}

} // namespace
