/*
 * Turns events into lines of tab-separated columns: MakeString for the reminder list,
 * MakeSetupLine for the setup list. Each can append the spoken words from the same fields, so that
 * text and speech agree. The reminder line relies on what CheckDate worked out before (days_left,
 * day_name, event_age), while the setup line needs only the stored fields and a date for today.
 * AddListRecord puts one event into a list, FillSetupList all of them at once, and both record in
 * list_item where the line landed.
 */
#include "events/event.h"
#include "events/events.h"

#include "core/crt.h"
#include "core/spoken_words.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// "%2s/%02d/%+4s": the date column of a setup line.
void SetupDate(LineWriter& line, std::string_view month, unsigned day, std::string_view year) {
    line.Column(month, 2, -1, false).Char('/').Int(day, 2, true).Char('/');
    line.Column(year, 4, -1, false);
}

} // namespace

// The columns are those of "%02d/%02d/%-4s\t%-3.3s.\t%-20.20s\t%4s\t%-14.14s\t%2d", or
// "Today!!" in the last for 0 days.
std::size_t Event::MakeString(char* buffer, std::size_t size, std::string* spoken) const {
    const Recurrence kind = Kind();
    // CheckDate writes the year of the next occurrence into a monthly event, so that year is shown
    // even with year_blank set.
    const bool show_year = !(year_blank && kind != Recurrence::kMonthly);
    // CheckDate leaves event_age at -1 for the other recurrences and for a blank year; without
    // this test the column would read -1.
    const bool show_age = show_year && kind == Recurrence::kYearly;
    char year[12] = {};
    char age[12] = {};
    if (show_year)
        ItoA(Year, year, sizeof year);
    if (show_age)
        ItoA(event_age, age, sizeof age);

    // The weekday, name and type as far as their columns show them.
    const std::string_view weekday = TextOf(day_name).substr(0, 3);
    const std::string_view shown_name = TextOf(name).substr(0, 20);
    const std::string_view shown_type = TextOf(type).substr(0, 14);

    LineWriter line(buffer, size);
    line.Int(Month, 2, true).Char('/').Int(Day, 2, true).Char('/');
    line.Column(TextOf(year), 4, -1, true).Char('\t');
    line.Column(weekday, 0, -1, true).Text(".\t");
    line.Column(shown_name, 20, -1, true).Char('\t');
    line.Column(TextOf(age), 4, -1, false).Char('\t');
    line.Column(shown_type, 14, -1, true).Char('\t');
    if (days_left == 0)
        line.Text("Today!!");
    else
        line.Int(days_left, 2);

    if (spoken) {
        SpokenWords words(*spoken);
        words.Date(Month, Day, TextOf(year)).Weekday(weekday).Add(shown_name);
        if (show_age)
            words.Labelled("age ", TextOf(age));
        words.Add(shown_type).DaysLeft(days_left);
    }
    return line.Length();
}

// Lines that the new one pushes down are not renumbered here, and matches_listbox stays 1 on the
// added event. The caller has to do both: shift the others and clear the flag.
int Event::AddListRecord(TListBox* mainlist, int sortby) {
    char buffer[Event::kSetupLineSize];
    std::string spoken;
    const std::size_t length = MakeSetupLine(buffer, sizeof buffer, sortby, TDate(), &spoken);
    const int index = mainlist->AddString(std::string_view(buffer, length), spoken);
    list_item = index;
    matches_listbox = 1;
    return index;
}

std::size_t Event::MakeSetupLine(char* buffer, std::size_t size, int sortby, const TDate& today,
                                 std::string* spoken) const {
    const Recurrence kind = Kind();
    char temp_year[12] = {};
    char temp_month[12] = {};
    if (!year_blank)
        LineWriter(temp_year, sizeof temp_year).Int(Year, 4, true);
    if (kind == Recurrence::kMonthly) {
        // A monthly event's Month and Year change with each next occurrence, so fixed letters
        // stand in for them: day 20 gives "xx/20/xxxx".
        CopyText(temp_month, "xx");
        CopyText(temp_year, "xxxx");
    } else {
        LineWriter(temp_month, sizeof temp_month).Int(Month, 2, true);
    }

    char temp_old = ' ';
    const char* temp_notify = "";
    if (kind == Recurrence::kOnce) {
        temp_notify = "One Time";
        // The same comparison as in DeleteOld: an event dated today is not old yet, and an
        // impossible date counts as old.
        if (TDate(Day, Month, Year) < today)
            temp_old = 'x';
    } else if (kind == Recurrence::kMonthly) {
        temp_notify = "Monthly";
    } else if (kind == Recurrence::kYearly) {
        temp_notify = "Yearly";
    }

    const std::string_view shown_name = TextOf(name).substr(0, 20);
    const std::string_view shown_type = TextOf(type).substr(0, 14);

    // The usual line has 10 + 3 + 20 + 3 + 8 + 1 + 1 + 2 + 14 = 62 characters. Five-digit numbers
    // from a damaged record widen the date to 17 and the line to 69, still within kSetupLineSize.
    LineWriter line(buffer, size);
    // The list gets no sort key besides the text, so the column put first decides the order. With
    // the date first, the month weighs more than the year: 03/20/1960 comes before 04/01/1950.
    if (sortby == 1) {
        SetupDate(line, TextOf(temp_month), Day, TextOf(temp_year));
        line.Text(" \t ").Column(shown_name, 20, -1, true);
    } else {
        line.Column(shown_name, 20, -1, true).Text(" \t ");
        SetupDate(line, TextOf(temp_month), Day, TextOf(temp_year));
    }
    line.Text(" \t ").Column(temp_notify, 8, 8, true).Char('\t').Char(temp_old).Text("\t ");
    line.Column(shown_type, 14, -1, true);

    if (spoken) {
        // A monthly event's date is read as its day ("day 20").
        SpokenWords words(*spoken);
        const auto date = [&] {
            if (kind == Recurrence::kMonthly)
                words.Day(Day);
            else
                words.Date(Month, Day, TextOf(temp_year));
        };
        if (sortby == 1) {
            date();
            words.Add(shown_name);
        } else {
            words.Add(shown_name);
            date();
        }
        words.Add(temp_notify).Add(temp_old == 'x' ? "old" : "").Add(shown_type);
    }
    return line.Length();
}

void FillSetupList(Events* events, TListBox* list, int sortby, TEventTransfer* edata) {
    // One date for the whole fill, so that lines made around midnight agree on what is old.
    const TDate today;
    const auto count = static_cast<std::size_t>(events->GetItemsInContainer());
    std::vector<std::string> lines;
    lines.reserve(count);
    SpokenTexts spoken;
    spoken.Reserve(count);
    char buffer[Event::kSetupLineSize];
    std::string words; // each line's in turn, in a text that keeps its room
    for (const auto& event : *events) {
        words.clear();
        // The call fills buffer while the arguments are evaluated, before the string is built from
        // it.
        lines.emplace_back(buffer,
                           event->MakeSetupLine(buffer, sizeof buffer, sortby, today, &words));
        spoken.Append(words);
    }
    // places[i] is the sorted index of the i-th line handed over: Zoe, then Ann, by name gives 1,
    // 0. The loop below must therefore walk the events in the same order as the one above.
    const std::vector<int> places = list->Fill(std::move(lines), std::move(spoken));
    std::size_t i = 0;
    for (const auto& event : *events) {
        event->list_item = places[i++];
        event->matches_listbox = 0;
        event->edata = edata;
    }
}
