#include "shell/reminder_list.h"

#include "events/events.h"
#include "holidays/holidays.h"
#include "platform/crt.h"

#include <string>
#include <vector>

namespace {
constexpr std::size_t kLineSize = 200;
}

void MakeCurrentDateLine(TDate day, char* buffer, std::size_t size) {
    const char* name = TDate::DayName(day.WeekDay());
    LineWriter line(buffer, size);
    line.Int(day.Month(), 2, true).Char('/').Int(day.DayOfMonth(), 2, true).Char('/');
    line.Int(day.Year(), 0).Char('\t').Column(name ? name : "", 0, 3, true);
    line.Text(".\t-- Current Date --");
}

int FillReminderList(const Events& events, const HolidayClass& holidays, TListBox* list) {
    list->ClearList();
    std::vector<std::string> lines;
    char buffer[kLineSize];
    for (const auto& event : events) {
        if (!event->show_event)
            continue;
        event->MakeString(buffer, sizeof buffer);
        lines.emplace_back(buffer);
    }
    for (int curH = 0; curH < holidays.num_holidays; ++curH) {
        if (!holidays.Holidays[curH].show_holiday)
            continue;
        holidays.MakeString(buffer, sizeof buffer, curH);
        lines.emplace_back(buffer);
    }
    list->AddStrings(std::move(lines));

    MakeCurrentDateLine(TDate(), buffer, sizeof buffer);
    const int current = list->AddString(buffer);
    list->SetSelIndex(current);
    list->SetTopIndex(current);
    return current;
}
