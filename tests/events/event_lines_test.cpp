/*
 * Checks the two texts an event is shown as: the reminder line from MakeString, and the setup line
 * that AddListRecord puts in a sorted list box. Fixed examples show the layouts, then random
 * events are compared with the same lines made by snprintf. The final test compares FillSetupList,
 * which fills the whole list at once, with adding events one by one, for both the lines and the
 * index each event keeps. CheckDates has to run before a reminder line is read in the examples,
 * because weekday, days left and age come from it.
 */
#include "events/events.h"

#include "core/crt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

using R = Event::Recurrence;

// The events of the examples, on Wednesday 15 March 1995.
class EventLinesTest : public ::testing::Test {
protected:
    // As a member it is built before SetUp runs and lasts through the test body, so CheckDates and
    // the old mark see the same day.
    FixedToday today{15, 3, 1995};
    Events list;

    void SetUp() override {
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kOnce, 1, 3, 1995, 14, "Dentist", "Meeting"));
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent", "Bill"));
        list.Add(MakeEvent(R::kYearly, 15, 3, 0, 14, "Mum", "Birthday"));
        CheckDates(&list, 0);
    }

    static std::string Line(const Event& e) {
        char buffer[200];
        e.MakeString(buffer, sizeof buffer);
        return buffer;
    }
};

// The age column stays blank but keeps its width for events other than yearly ones and for a
// yearly event without a year, so the tabs still line up.
TEST_F(EventLinesTest, ReminderLines) {
    const char* expected[] = {
        "03/20/1960\tMon.\tAnna                \t  35\tBirthday      \t 5",
        "03/01/1995\tWed.\tDentist             \t    \tMeeting       \t-14",
        "03/29/1995\tWed.\tRent                \t    \tBill          \t14",
        "03/15/    \tWed.\tMum                 \t    \tBirthday      \tToday!!",
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Line(*list[i]), expected[i]);
}

TEST_F(EventLinesTest, SetupLinesInDateAndNameOrder) {
    const char* expected[] = {
        "03/20/1960 \t Anna                 \t Yearly  \t \t Birthday      ",
        "03/01/1995 \t Dentist              \t One Time\tx\t Meeting       ",
        "xx/29/xxxx \t Rent                 \t Monthly \t \t Bill          ",
        "03/15/     \t Mum                  \t Yearly  \t \t Birthday      ",
    };
    TListBox setup;
    for (int i = 0; i < 4; ++i) {
        // The index is compared right after each add because a later line may push this one down:
        // Dentist goes in at 0, above Anna, and Anna's stored list_item is not updated by that
        // call.
        const int index = list[i]->AddListRecord(&setup, 1);
        EXPECT_EQ(setup.GetString(index), expected[i]);
        EXPECT_EQ(list[i]->list_item, index);
        EXPECT_EQ(list[i]->matches_listbox, 1);
    }
    // date order: by month, day, then year text; monthly events last
    EXPECT_EQ(setup.GetString(0), expected[1]);
    EXPECT_EQ(setup.GetString(1), expected[3]);
    EXPECT_EQ(setup.GetString(2), expected[0]);
    // The monthly line ends up last because its text starts with "xx", and letters sort after
    // digits.
    EXPECT_EQ(setup.GetString(3), expected[2]);

    // Only 1 asks for date order; other values, even 0 and 7, put the name first.
    for (int sortby : {2, 0, 7}) {
        TListBox by_name;
        const int index = list[0]->AddListRecord(&by_name, sortby);
        EXPECT_EQ(by_name.GetString(index),
                  "Anna                 \t 03/20/1960 \t Yearly  \t \t Birthday      ");
    }
}

// The number is padded to two characters and never cut: 5 becomes " 5", while -34771 widens the
// column. Zero is replaced by a word.
TEST_F(EventLinesTest, DaysLeftColumn) {
    Event e = *list[0];
    const struct {
        int days_left;
        const char* tail;
    } cases[] = {
        {0, "\tToday!!"}, {5, "\t 5"}, {361, "\t361"}, {-14, "\t-14"}, {-34771, "\t-34771"}};
    for (const auto& c : cases) {
        e.days_left = c.days_left;
        const std::string line = Line(e);
        EXPECT_EQ(line.substr(line.rfind('\t')), c.tail);
    }
}

TEST_F(EventLinesTest, LongTextIsCutToItsColumn) {
    // The year stays 95 in the event. The reminder line prints it as it is, the setup line pads it
    // to 0095, and the age is worked out from 1995, which gives 0.
    auto e = MakeEvent(R::kYearly, 20, 3, 95, 14, "Twenty-five characters..", "Fourteen chars");
    Events one;
    one.Add(std::move(e));
    CheckDates(&one, 0);
    EXPECT_EQ(Line(*one[0]), "03/20/95  \tMon.\tTwenty-five characte\t   0\tFourteen chars\t 5");
    TListBox setup;
    one[0]->AddListRecord(&setup, 1);
    EXPECT_EQ(setup.GetString(0),
              "03/20/0095 \t Twenty-five characte \t Yearly  \t \t Fourteen chars");
}

TEST_F(EventLinesTest, MonthlyLineShowsItsNextOccurrence) {
    // This date takes over from the fixture's 15 March until the test ends, so the 5th is next
    // reached in January, and the line shows that month and year where the setup line has "xx" and
    // "xxxx".
    FixedToday december(20, 12, 1995);
    Events one;
    one.Add(MakeEvent(R::kMonthly, 5, 0, 0, 30, "Rent", "Bill"));
    CheckDates(&one, 0);
    EXPECT_EQ(Line(*one[0]), "01/05/1996\tFri.\tRent                \t    \tBill          \t16");
}

TEST_F(EventLinesTest, OldMarkIsForOneTimeEventsBeforeToday) {
    const struct {
        unsigned day;
        char mark;
    } cases[] = {{14, 'x'}, {15, ' '}, {16, ' '}};
    for (const auto& c : cases) {
        auto e = MakeEvent(R::kOnce, c.day, 3, 1995, 14, "Meeting", "Meeting");
        TListBox setup;
        e->AddListRecord(&setup, 1);
        // Position 45 is the mark: 10 characters of date, 3 of separator, 20 of name, 3 of
        // separator, 8 of recurrence and a tab fill positions 0 to 44.
        EXPECT_EQ(setup.GetString(0)[45], c.mark) << c.day;
    }
    // An impossible date compares as earlier than today, so it is marked old although its year is
    // 2030.
    auto impossible = MakeEvent(R::kOnce, 31, 4, 2030, 14, "Damaged", "Meeting");
    TListBox setup;
    impossible->AddListRecord(&setup, 1);
    EXPECT_EQ(setup.GetString(0)[45], 'x');
}

// The lines are built without printf; they must match what the printf formats give.
TEST(EventLines, MatchPrintfForAnyEvent) {
    // The fixed seed gives the same events on every run, so a failing round can be repeated.
    std::mt19937 rng(3);
    const char* names[] = {"", "Anna", "Zo\xEB", "Exactly twenty chars",
                           "More than twenty characters"};
    const char* types[] = {"", "Bill", "Fourteen chars"};
    for (int round = 0; round < 3000; ++round) {
        Event e;
        // Days 0 to 39 and months 0 to 13 include impossible dates on purpose, as the lines must
        // be right for these too.
        e.Day = static_cast<std::uint16_t>(rng() % 40);
        e.Month = static_cast<std::uint16_t>(rng() % 14);
        e.Year = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() % 100 : 1900 + rng() % 200);
        e.year_blank = rng() % 4 == 0;
        const int kind = static_cast<int>(rng() % 3);
        e.once = kind == 0;
        e.monthly = kind == 1;
        e.yearly = kind == 2;
        CopyText(e.name, names[rng() % std::size(names)]);
        CopyText(e.type, types[rng() % std::size(types)]);
        CopyText(e.day_name, TDate::DayName(1 + rng() % 7));
        // The range is -400 to 399, so 0, the case with its own ending, comes up about once in 800
        // rounds.
        e.days_left = static_cast<int>(rng() % 800) - 400;
        e.event_age = e.yearly && !e.year_blank ? static_cast<int>(rng() % 120) : -1;

        char year[12] = "", age[12] = "";
        // A monthly event prints its year even when year_blank is set, because its year is
        // computed and not entered.
        if (!(e.year_blank && !e.monthly)) {
            std::snprintf(year, sizeof year, "%d", e.Year);
            if (e.yearly)
                std::snprintf(age, sizeof age, "%d", e.event_age);
        }
        char expected[200], actual[200];
        if (e.days_left)
            std::snprintf(expected, sizeof expected,
                          "%02d/%02d/%-4s\t%-3.3s.\t%-20.20s\t%4s\t%-14.14s\t%2d", e.Month, e.Day,
                          year, e.day_name, e.name, age, e.type, e.days_left);
        else
            std::snprintf(expected, sizeof expected,
                          "%02d/%02d/%-4s\t%-3.3s.\t%-20.20s\t%4s\t%-14.14s\tToday!!", e.Month,
                          e.Day, year, e.day_name, e.name, age, e.type);
        e.MakeString(actual, sizeof actual);
        ASSERT_STREQ(actual, expected);

        char syear[12] = "", smonth[12];
        if (!e.year_blank)
            std::snprintf(syear, sizeof syear, "%04d", e.Year);
        std::snprintf(smonth, sizeof smonth, "%02d", e.Month);
        // This has to follow the year_blank step, since a monthly event shows "xxxx" whether or
        // not its year is blank.
        if (e.monthly) {
            std::snprintf(smonth, sizeof smonth, "xx");
            std::snprintf(syear, sizeof syear, "xxxx");
        }
        const char* notify = e.once ? "One Time" : e.monthly ? "Monthly" : "Yearly";
        // No day is fixed in this test, so the expected mark is worked out from the running clock.
        const char old = e.once && TDate(e.Day, e.Month, e.Year) < TDate() ? 'x' : ' ';
        char setup[128];
        const int sortby = 1 + static_cast<int>(rng() % 2);
        if (sortby == 1)
            std::snprintf(setup, sizeof setup, "%2s/%02d/%4s \t %-20.20s \t %-8.8s\t%c\t %-14.14s",
                          smonth, e.Day, syear, e.name, notify, old, e.type);
        else
            std::snprintf(setup, sizeof setup, "%-20.20s \t %2s/%02d/%4s \t %-8.8s\t%c\t %-14.14s",
                          e.name, smonth, e.Day, syear, notify, old, e.type);
        TListBox list;
        e.AddListRecord(&list, sortby);
        ASSERT_EQ(list.GetString(0), setup);
    }
}

} // namespace

// The setup list filled in one sort must come out as adding the events one at a time does:
// each line after its equals, and every other event's index moved down past the new line.
TEST(SetupListFill, PlacesEveryEventAsAddingThemOneByOneWould) {
    FixedToday today{15, 3, 1995};
    std::mt19937 random(7);
    const char* names[] = {"Anna", "anna", "Bob", "", "Zo\xEB", "Rent"};
    const R kinds[] = {R::kOnce, R::kMonthly, R::kYearly};
    for (int sortby : {1, 2}) {
        Events fast, slow;
        for (int i = 0; i < 400; ++i) {
            // Few distinct values, so that many lines are equal or alike in their first bytes.
            const R kind = kinds[random() % 3];
            const unsigned day = 1 + random() % 3, month = 1 + random() % 2;
            const unsigned year = 1994 + random() % 3;
            const char* name = names[random() % 6];
            // Both lists get equal events in the same order; otherwise lines with the same text
            // could not be matched to the same event number.
            fast.Add(MakeEvent(kind, day, month, year, 14, name, "Birthday"));
            slow.Add(MakeEvent(kind, day, month, year, 14, name, "Birthday"));
        }
        TListBox by_one;
        for (const auto& event : slow) {
            const int added = event->AddListRecord(&by_one, sortby);
            for (const auto& other : slow) {
                // The flag is 1 just for the event added now, which keeps its index while the
                // others at or below that place move down. If a line goes in at 2, the events at 2
                // and 3 become 3 and 4. Events not yet added hold -1 and are left alone.
                if (other->list_item >= added && other->matches_listbox == 0)
                    ++other->list_item;
                other->matches_listbox = 0;
            }
        }
        TListBox filled;
        // The stale line makes the count below differ by one unless FillSetupList empties the box
        // first.
        filled.AddString("left over from before");
        TEventTransfer buffer;
        FillSetupList(&fast, &filled, sortby, &buffer);

        ASSERT_EQ(filled.GetCount(), by_one.GetCount());
        for (int i = 0; i < filled.GetCount(); ++i)
            ASSERT_EQ(filled.GetString(i), by_one.GetString(i)) << "line " << i;
        for (int i = 0; i < fast.GetItemsInContainer(); ++i) {
            // The text comparison cannot tell equal lines apart; the indexes show that events with
            // the same text were also placed in the order they were added.
            EXPECT_EQ(fast[i]->list_item, slow[i]->list_item) << "event " << i;
            EXPECT_EQ(fast[i]->matches_listbox, 0);
            EXPECT_EQ(fast[i]->edata, &buffer);
        }
    }
}
