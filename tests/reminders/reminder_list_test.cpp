/*
 * Checks the text and order of the reminder list as the window gets it, from events and holidays
 * built in memory. Due marks are set first by the two CheckDates calls, and the fill functions
 * then turn the marked items into lines and add the date line. The first fill goes into a transfer
 * structure in the order added, and the refill into a list box that sorts.
 */
#include "reminders/reminder_list.h"

#include "core/crt.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using R = Event::Recurrence;

// A holiday table with nothing read from disk.
HolidayClass EmptyTable() {
    // The table looks for its file in the working directory, so it is constructed inside a new,
    // empty one, which stays in place until the return value is built.
    TempDir dir;
    WorkingDir cwd(dir.path());
    return HolidayClass();
}

// In the bracketed date a one-digit month is padded with a blank and a one-digit day with a zero,
// as in " 1/01/2000".
TEST(ReminderList, LongDateText) {
    const struct {
        TDate day;
        const char* text;
    } cases[] = {
        {TDate(15, 3, 1995), "Wednesday March 15, 1995   ( 3/15/1995)"},
        {TDate(21, 12, 2026), "Monday December 21, 2026   (12/21/2026)"},
        {TDate(1, 1, 2000), "Saturday January 1, 2000   ( 1/01/2000)"},
    };
    for (const auto& c : cases) {
        char buffer[60];
        MakeLongDate(c.day, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(ReminderList, FirstFillHoldsTheDueLinesAndTheSelectedDateLine) {
    FixedToday today(15, 3, 1995);
    Events events;
    events.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
    events.Add(MakeEvent(R::kYearly, 10, 3, 1960, 14, "Not due", "Birthday"));
    // With 0 just the due events are marked. Anna is 5 days off; "Not due" fell on March 10 and is
    // 361 days away, beyond its 14.
    CheckDates(&events, 0);
    HolidayClass holidays = EmptyTable();
    holidays.num_holidays = 1;
    Holiday& spring = holidays.Holidays[0];
    CopyText(spring.name, "Spring Day");
    spring.enabled = 1;
    spring.notify_days = 7;
    spring.type = 1;
    spring.month = 3;
    spring.day = 18;
    holidays.CheckDates(0);

    TInitTransfer initdata;
    // Set to the opposite of what is expected, so the check for 0 proves that the fill wrote it.
    initdata.showall = 1;
    FillInitTransfer(events, holidays, &initdata);
    EXPECT_STREQ(initdata.cur_date_text, "Wednesday March 15, 1995   ( 3/15/1995)");
    ASSERT_EQ(initdata.lboxdata.Strings.size(), 3u);
    EXPECT_EQ(initdata.lboxdata.Strings[0],
              "03/20/1960\tMon.\tAnna                \t  35\tBirthday      \t 5");
    EXPECT_EQ(initdata.lboxdata.Strings[1],
              "03/18/1995\tSat.\tSpring Day               \t\tHOLIDAY\t 3");
    EXPECT_EQ(initdata.lboxdata.Strings[2], "03/15/1995\tWed.\t-- Current Date --");
    // The date line is added last, so it is selected at index 2 here. The sorted refill puts March
    // 15 ahead of the 18th and 20th, and the index becomes 0.
    EXPECT_EQ(initdata.lboxdata.SelIndices, std::vector<int>{2});
    EXPECT_EQ(initdata.showsome, 1);
    EXPECT_EQ(initdata.showall, 0);

    // A refill sorts the same lines and selects the date line, which becomes the top line.
    TListBox list;
    // A count of 3 after the refill shows that this line was cleared and not added to.
    list.AddString("stale line");
    const int current = FillReminderList(events, holidays, &list);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(list.GetString(0), "03/15/1995\tWed.\t-- Current Date --");
    EXPECT_EQ(list.GetString(1), initdata.lboxdata.Strings[1]);
    EXPECT_EQ(list.GetSelIndex(), 0);
    EXPECT_EQ(list.GetTopIndex(), 0);
}

} // namespace
