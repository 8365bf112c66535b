/*
 * Checks how an event starts out, how it is shown in a dialog's buffer and read back, when its
 * date counts as valid, and how the list hands events over. An event reaches its buffer through
 * the edata pointer, so a test sets that first and then calls FillBuffer, CopyBuffer or
 * CheckDateValid, which work on the buffer's text fields and radio flags. Events enter the list by
 * Add and leave it by Detach as unique_ptr, so each has one owner at a time.
 */
#include "events/events.h"

#include "core/crt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using R = Event::Recurrence;

TEST(Event, ANewEventOffersTodayYearlyAndFourteenDays) {
    // Must come before the event is made, because the event takes its first date from today.
    FixedToday today(15, 3, 1995);
    TEventTransfer buffer;
    Event e(&buffer);
    EXPECT_EQ(e.edata, &buffer);
    EXPECT_EQ(e.tempdate, TDate(15, 3, 1995));
    EXPECT_EQ(e.Day, 15);
    EXPECT_EQ(e.Month, 3);
    EXPECT_EQ(e.Year, 1995);
    EXPECT_EQ(e.days, 14);
    EXPECT_STREQ(e.type, "Birthday");
    EXPECT_STREQ(e.name, "");
    EXPECT_EQ(e.yearly, 1);
    EXPECT_EQ(e.once + e.monthly + e.disable + e.year_blank + e.matches_listbox + e.show_event, 0);
    EXPECT_EQ(e.list_item, -1);
    EXPECT_EQ(e.days_left, -1);
    EXPECT_EQ(e.event_age, -1);

    // Made without a buffer, the event has a null edata, but its computed fields still start at
    // -1, not yet known.
    const Event empty;
    EXPECT_EQ(empty.edata, nullptr);
    EXPECT_EQ(empty.list_item, -1);
    EXPECT_EQ(empty.days_left, -1);
    EXPECT_STREQ(empty.day_name, "");
}

// An event together with the buffer it was shown in. The event is copied from the one passed in
// and its edata points into this same object, so a copy of a Filled would still point at the
// buffer of the first.
struct Filled {
    TEventTransfer buffer;
    Event event;
    explicit Filled(std::unique_ptr<Event> e) : event(*e) {
        // The types go in before FillBuffer, which can then select one by its index: "Bill" is
        // found at 1.
        for (const char* t : Type_Names)
            buffer.type_combo.AddString(t);
        event.edata = &buffer;
        event.FillBuffer();
    }
};

TEST(Event, FillBufferShowsTheEventAsTheDialogExpects) {
    Filled yearly(MakeEvent(R::kYearly, 7, 5, 1960, 14, "Anna", "Bill"));
    EXPECT_STREQ(yearly.buffer.month_edit, "5");
    EXPECT_STREQ(yearly.buffer.day_edit, "7");
    EXPECT_STREQ(yearly.buffer.year_edit, "1960");
    EXPECT_STREQ(yearly.buffer.days_edit, "14");
    EXPECT_STREQ(yearly.buffer.name_edit, "Anna");
    EXPECT_EQ(yearly.buffer.type_combo.GetSelIndex(), 1);
    EXPECT_EQ(yearly.buffer.radio_yearly, 1);
    EXPECT_EQ(yearly.buffer.radio_once + yearly.buffer.radio_monthly, 0);

    Filled no_year(MakeEvent(R::kYearly, 15, 3, 0, 3, "Mum", "Grandma's day"));
    EXPECT_STREQ(no_year.buffer.year_edit, "");
    // A type that is not in the list has no index, yet its text is kept as the selection.
    EXPECT_EQ(no_year.buffer.type_combo.GetSelIndex(), -1);
    EXPECT_EQ(no_year.buffer.type_combo.GetSelection(), "Grandma's day");

    auto rent = MakeEvent(R::kMonthly, 29, 4, 1995, 14, "Rent", "Bill"); // month, year computed
    Filled monthly(std::move(rent));
    // A monthly event has only a day of its own, so the month and year it was given, 4 and 1995,
    // are shown as placeholders.
    EXPECT_STREQ(monthly.buffer.month_edit, "xx");
    EXPECT_STREQ(monthly.buffer.year_edit, "xxxx");
    EXPECT_STREQ(monthly.buffer.day_edit, "29");
    EXPECT_EQ(monthly.buffer.radio_monthly, 1);
}

TEST(Event, FillBufferCutsNumbersThatDoNotFitTheirFields) {
    // Only a damaged file holds these; the fields stay terminated.
    Filled odd(MakeEvent(R::kOnce, 400, 65535, 65535, -14, "x", "Meeting"));
    // Each number keeps the leading characters that fit: 400 becomes "40" in two places, 65535
    // becomes "6553" in four, and -14 keeps its sign and one digit.
    EXPECT_STREQ(odd.buffer.day_edit, "40");
    EXPECT_STREQ(odd.buffer.month_edit, "65");
    EXPECT_STREQ(odd.buffer.year_edit, "6553");
    EXPECT_STREQ(odd.buffer.days_edit, "-1");
}

TEST(Event, CopyBufferTakesTheDialogBack) {
    TEventTransfer b;
    CopyText(b.month_edit, "3");
    CopyText(b.day_edit, "12");
    CopyText(b.year_edit, "1960");
    CopyText(b.days_edit, "7");
    CopyText(b.name_edit, "Anna");
    // The combo box holds no strings here, so the type must come back as text and not through an
    // index.
    b.type_combo.SetSelection("A long type 14");
    b.radio_yearly = 1;
    b.check_disable = 1;
    Event e;
    e.edata = &b;
    e.CopyBuffer();
    EXPECT_EQ(e.Month, 3);
    EXPECT_EQ(e.Day, 12);
    EXPECT_EQ(e.Year, 1960);
    EXPECT_EQ(e.year_blank, 0);
    EXPECT_EQ(e.days, 7);
    EXPECT_STREQ(e.name, "Anna");
    EXPECT_STREQ(e.type, "A long type 14");
    EXPECT_EQ(e.disable, 1);
    EXPECT_EQ(e.yearly, 1);

    // An empty year, a zero and a text that is no number all mean that the event has no year.
    for (const char* year : {"", "0", "xxxx"}) {
        CopyText(b.year_edit, year);
        e.CopyBuffer();
        EXPECT_EQ(e.year_blank, 1) << year;
        EXPECT_EQ(e.Year, 0) << year;
    }
    CopyText(b.month_edit, "xx");
    e.CopyBuffer();
    EXPECT_EQ(e.Month, 0);
}

TEST(Event, CheckDateValidPerRecurrence) {
    // A one-time date must exist in its year: 29/2/95 is read as 1995 and fails. A monthly event
    // is judged by its day alone, 1 to 31. A yearly one must exist in its year if it has one;
    // without a year, 31/4 and even 30/2 pass, while month 13 and day 0 do not.
    const struct {
        R kind;
        const char *d, *m, *y;
        int valid;
    } cases[] = {
        {R::kOnce, "29", "2", "1996", 1},     {R::kOnce, "29", "2", "1995", 0},
        {R::kOnce, "31", "4", "2001", 0},     {R::kOnce, "29", "2", "95", 0},
        {R::kOnce, "28", "2", "95", 1},       {R::kOnce, "1", "1", "", 1}, // 1900
        {R::kMonthly, "31", "xx", "xxxx", 1}, {R::kMonthly, "0", "xx", "xxxx", 0},
        {R::kMonthly, "32", "xx", "xxxx", 0}, {R::kYearly, "31", "4", "1960", 0},
        {R::kYearly, "29", "2", "1960", 1},   {R::kYearly, "31", "4", "", 1},
        {R::kYearly, "30", "2", "", 1},       {R::kYearly, "1", "13", "", 0},
        {R::kYearly, "0", "5", "", 0},        {R::kYearly, "29", "2", "95", 0},
    };
    for (const auto& c : cases) {
        TEventTransfer b;
        CopyText(b.day_edit, c.d);
        CopyText(b.month_edit, c.m);
        CopyText(b.year_edit, c.y);
        b.radio_once = c.kind == R::kOnce;
        b.radio_monthly = c.kind == R::kMonthly;
        b.radio_yearly = c.kind == R::kYearly;
        Event e;
        e.edata = &b;
        EXPECT_EQ(e.CheckDateValid(), c.valid) << c.d << "/" << c.m << "/" << c.y;
    }
}

TEST(Events, DetachClosesTheGapAndHandsTheEventOver) {
    Events list;
    for (int i = 0; i < 5; ++i) {
        // Appended rather than "e" + std::to_string(i): GCC 12 at -O3 sees a false overlap
        // (-Wrestrict) in that operator+'s insert at the front.
        std::string name = "e";
        name += std::to_string(i);
        list.Add(MakeEvent(R::kYearly, i + 1, 1, 0, 0, name, "Bill"));
    }
    std::unique_ptr<Event> taken = list.Detach(2);
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken->name, "e2");
    ASSERT_EQ(list.GetItemsInContainer(), 4);
    EXPECT_STREQ(list[2]->name, "e3");
    EXPECT_STREQ(list[3]->name, "e4");
    // Four events are left, at 0 to 3, so index 4 is now out of range and gives null.
    EXPECT_EQ(list.Detach(4), nullptr);
    list.Add(std::move(taken)); // a Modify moves the event to the end
    EXPECT_STREQ(list[4]->name, "e2");
}

// Many events made, some freed and made again, must each keep their own memory.
TEST(Events, ManyEventsEachKeepTheirOwnMemory) {
    constexpr int kCount = 200'000;
    std::vector<std::unique_ptr<Event>> events;
    events.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        events.push_back(std::make_unique<Event>());
        // Marks each event with its own index, so that a later write into the wrong event shows
        // up.
        events.back()->days_left = i;
    }
    // Frees every third event, 66,667 of them, so that the next loop can be given memory that was
    // used before, between events that are still alive.
    for (int i = 0; i < kCount; i += 3)
        events[static_cast<std::size_t>(i)].reset();
    for (int i = 0; i < kCount; i += 3) {
        events[static_cast<std::size_t>(i)] = std::make_unique<Event>();
        events[static_cast<std::size_t>(i)]->days_left = i;
    }
    std::vector<const Event*> addresses;
    for (int i = 0; i < kCount; ++i) {
        const Event& e = *events[static_cast<std::size_t>(i)];
        ASSERT_EQ(e.days_left, i);
        ASSERT_EQ(e.list_item, -1); // as made: no other event wrote over it
        addresses.push_back(&e);
    }
    // All the events are alive here, so no two may share an address. Sorting puts equal addresses
    // side by side, where one pass finds them.
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
}

} // namespace
