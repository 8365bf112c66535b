#include "shell/reminder_list.h"

#include "events/events.h"
#include "holidays/holidays.h"
#include "platform/crt.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr std::size_t kLineSize = 200;
// Storage reserved per line for a refill: more than any event line takes; a longer line only
// makes the storage grow.
constexpr std::size_t kLongestLine = 96;
} // namespace

void MakeCurrentDateLine(TDate day, char* buffer, std::size_t size) {
    const char* name = TDate::DayName(day.WeekDay());
    LineWriter line(buffer, size);
    line.Int(day.Month(), 2, true).Char('/').Int(day.DayOfMonth(), 2, true).Char('/');
    line.Int(day.Year(), 0).Char('\t').Column(name ? name : "", 0, 3, true);
    line.Text(".\t-- Current Date --");
}

void MakeLongDate(TDate day, char* buffer, std::size_t size) {
    const char* weekday = TDate::DayName(day.WeekDay());
    const char* month = TDate::MonthName(day.Month());
    LineWriter line(buffer, size);
    line.Text(weekday ? weekday : "").Char(' ').Text(month ? month : "").Char(' ');
    line.Int(day.DayOfMonth(), 0).Text(", ").Int(day.Year(), 0).Text("   (");
    line.Int(day.Month(), 2).Char('/').Int(day.DayOfMonth(), 2, true).Char('/');
    line.Int(day.Year(), 4).Char(')');
}

namespace {

// How many lines a list of the due items takes: one a due event or shown holiday.
std::size_t DueCount(const Events& events, const HolidayClass& holidays) {
    std::size_t due = 0;
    for (const auto& event : events)
        due += event->show_event ? 1 : 0;
    for (int curH = 0; curH < holidays.num_holidays; ++curH)
        due += holidays.Holidays[curH].show_holiday ? 1 : 0;
    return due;
}

} // namespace

void FillInitTransfer(const Events& events, const HolidayClass& holidays, TInitTransfer* initdata) {
    const TDate today;
    MakeLongDate(today, initdata->cur_date_text, sizeof initdata->cur_date_text);
    initdata->lboxdata.Clear();
    // Each line goes straight into the transfer, whose storage is sized once: no second copy
    // of the lines is held while they are made.
    initdata->lboxdata.Strings.reserve(DueCount(events, holidays) + 1);
    char buffer[kLineSize];
    for (const auto& event : events) {
        if (!event->show_event)
            continue;
        event->MakeString(buffer, sizeof buffer);
        initdata->lboxdata.AddString(buffer);
    }
    for (int curH = 0; curH < holidays.num_holidays; ++curH) {
        if (!holidays.Holidays[curH].show_holiday)
            continue;
        holidays.MakeString(buffer, sizeof buffer, curH);
        initdata->lboxdata.AddString(buffer);
    }
    MakeCurrentDateLine(today, buffer, sizeof buffer);
    initdata->lboxdata.AddString(buffer, true);
    initdata->showall = 0;
    initdata->showsome = 1;
}

int FillReminderList(const Events& events, const HolidayClass& holidays, TListBox* list) {
    // The lines go straight into the list's own storage and are sorted once. The current-date
    // line comes last, so it stands after any equal line, as an AddString after the others
    // would put it.
    const std::size_t due = DueCount(events, holidays) + 1;
    // Pages of the reserve that no line reaches are never touched.
    list->BeginFill(due, due * kLongestLine);
    char buffer[kLineSize];
    for (const auto& event : events) {
        if (!event->show_event)
            continue;
        list->FillLine(std::string_view(buffer, event->MakeLine(buffer, sizeof buffer)));
    }
    for (int curH = 0; curH < holidays.num_holidays; ++curH) {
        if (!holidays.Holidays[curH].show_holiday)
            continue;
        holidays.MakeString(buffer, sizeof buffer, curH);
        list->FillLine(buffer);
    }
    MakeCurrentDateLine(TDate(), buffer, sizeof buffer);
    list->FillLine(buffer);
    const int current = list->EndFill(due - 1);
    list->SetSelIndex(current);
    list->SetTopIndex(current);
    return current;
}

std::string ExpandReminderTabs(std::string_view line) {
    // The window sets its tab stops to the units times a quarter of its base unit, in
    // pixels, and its list reads a stop as quarters of the font's average character.
    constexpr unsigned kBaseUnitX = 8;
    std::string out;
    out.reserve(line.size() + 32);
    std::size_t start = 0;
    for (std::size_t tabs = 0;; ++tabs) {
        const std::size_t tab = line.find('\t', start);
        std::string_view field =
            line.substr(start, tab == std::string_view::npos ? line.size() - start : tab - start);
        if (tab == std::string_view::npos) {
            out += field;
            return out;
        }
        while (!field.empty() && field.back() == ' ')
            field.remove_suffix(1);
        out += field;
        const std::size_t x = out.size();
        std::size_t next = (x / 8 + 1) * 8;
        if (tabs < std::size(kReminderTabUnits)) {
            const std::size_t column = (kBaseUnitX / 4) * kReminderTabUnits[tabs] / 4;
            // A field that fills its column is set off from the next by one blank.
            next = column > x || field.empty() ? std::max(column, x) : x + 1;
        }
        out.append(next - x, ' ');
        start = tab + 1;
    }
}
