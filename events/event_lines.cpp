/*
 * Lays out events as tab-separated lines for the reminder list and the setup list. MakeString
 * prints days_left, day_name and event_age as CheckDates left them, so that must run first. Both
 * ways of filling the setup list, one event at a time or all at once, format through MakeSetupLine
 * and then store in each event the line it landed on.
 */
#include "events/event.h"
#include "events/events.h"

#include "core/crt.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// "%2s/%02d/%+4s": the date column of a setup line.
void SetupDate(LineWriter& line, std::string_view month, unsigned day, std::string_view year) {
    // Month and year come as text because a monthly event shows xx and xxxx. A blank year still
    // takes four spaces, which keeps the column's width.
    line.Column(month, 2, -1, false).Char('/').Int(day, 2, true).Char('/');
    line.Column(year, 4, -1, false);
}

} // namespace

// The columns are those of "%02d/%02d/%-4s\t%-3.3s.\t%-20.20s\t%4s\t%-14.14s\t%2d", or
// "Today!!" in the last for 0 days.
std::size_t Event::MakeString(char* buffer, std::size_t size) const {
    const Recurrence kind = Kind();
    // A monthly event shows its year even when year_blank is set, because CheckDates fills it in.
    // An age needs a birth year: one of 1985 with its next occurrence in 2024 shows 39.
    const bool show_year = !(year_blank && kind != Recurrence::kMonthly);
    const bool show_age = show_year && kind == Recurrence::kYearly;
    char year[12] = {};
    char age[12] = {};
    if (show_year)
        ItoA(Year, year, sizeof year);
    if (show_age)
        ItoA(event_age, age, sizeof age);

    LineWriter line(buffer, size);
    line.Int(Month, 2, true).Char('/').Int(Day, 2, true).Char('/');
    line.Column(TextOf(year), 4, -1, true).Char('\t');
    line.Column(TextOf(day_name), 0, 3, true).Text(".\t");
    line.Column(TextOf(name), 20, 20, true).Char('\t');
    line.Column(TextOf(age), 4, -1, false).Char('\t');
    line.Column(TextOf(type), 14, 14, true).Char('\t');
    if (days_left == 0)
        line.Text("Today!!");
    else
        line.Int(days_left, 2);
    return line.Length();
}

int Event::AddListRecord(TListBox* mainlist, int sortby) {
    char buffer[Event::kSetupLineSize];
    const std::size_t length = MakeSetupLine(buffer, sizeof buffer, sortby, TDate());
    const int index = mainlist->AddString(std::string_view(buffer, length));
    list_item = index;
    // Only this event's index is set here. An insertion can push other lines down, so the caller
    // has to correct their events and clear this flag again.
    matches_listbox = 1;
    return index;
}

std::size_t Event::MakeSetupLine(char* buffer, std::size_t size, int sortby,
                                 const TDate& today) const {
    const Recurrence kind = Kind();
    char temp_year[12] = {};
    char temp_month[12] = {};
    if (!year_blank)
        LineWriter(temp_year, sizeof temp_year).Int(Year, 4, true);
    if (kind == Recurrence::kMonthly) {
        CopyText(temp_month, "xx");
        CopyText(temp_year, "xxxx");
    } else {
        // The leading zero makes text order agree with number order, 09 before 10; as text, the xx
        // of monthly events comes after all digits.
        LineWriter(temp_month, sizeof temp_month).Int(Month, 2, true);
    }

    char temp_old = ' ';
    const char* temp_notify = "";
    if (kind == Recurrence::kOnce) {
        temp_notify = "One Time";
        // The same comparison as in DeleteOld: an event dated today is not old yet, and an
        // impossible date is.
        if (TDate(Day, Month, Year) < today)
            temp_old = 'x';
    } else if (kind == Recurrence::kMonthly) {
        temp_notify = "Monthly";
    } else if (kind == Recurrence::kYearly) {
        temp_notify = "Yearly";
    }

    // An ordinary line has 62 characters: 10 of date, 20 of name, 8 of recurrence, 14 of type, 1
    // mark and 9 of separators. Five-digit numbers from a damaged file make it 69, still within
    // kSetupLineSize.
    LineWriter line(buffer, size);
    if (sortby == 1) {
        SetupDate(line, TextOf(temp_month), Day, TextOf(temp_year));
        line.Text(" \t ").Column(TextOf(name), 20, 20, true);
    } else {
        line.Column(TextOf(name), 20, 20, true).Text(" \t ");
        SetupDate(line, TextOf(temp_month), Day, TextOf(temp_year));
    }
    line.Text(" \t ").Column(temp_notify, 8, 8, true).Char('\t').Char(temp_old).Text("\t ");
    line.Column(TextOf(type), 14, 14, true);
    return line.Length();
}

void FillSetupList(Events* events, TListBox* list, int sortby, TEventTransfer* edata) {
    // Taken once, so that all lines are judged against the same day even if midnight passes.
    const TDate today;
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(events->GetItemsInContainer()));
    char buffer[Event::kSetupLineSize];
    for (const auto& event : *events)
        lines.emplace_back(buffer, event->MakeSetupLine(buffer, sizeof buffer, sortby, today));
    const std::vector<int> places = list->Fill(std::move(lines));
    std::size_t i = 0;
    for (const auto& event : *events) {
        // Places are in event order, not line order: by name, the events Zoe, Ann and Mia get 2, 0
        // and 1. Both loops must therefore walk the events in the same order.
        event->list_item = places[i++];
        event->matches_listbox = 0;
        event->edata = edata;
    }
}
