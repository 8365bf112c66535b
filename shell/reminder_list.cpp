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

// The lines of every due event and shown holiday, in list order.
std::vector<std::string> DueLines(const Events& events, const HolidayClass& holidays) {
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
    return lines;
}

} // namespace

void FillInitTransfer(const Events& events, const HolidayClass& holidays, TInitTransfer* initdata) {
    const TDate today;
    MakeLongDate(today, initdata->cur_date_text, sizeof initdata->cur_date_text);
    initdata->lboxdata.Clear();
    for (std::string& line : DueLines(events, holidays))
        initdata->lboxdata.AddString(line);
    char buffer[kLineSize];
    MakeCurrentDateLine(today, buffer, sizeof buffer);
    initdata->lboxdata.AddString(buffer, true);
    initdata->showall = 0;
    initdata->showsome = 1;
}

int FillReminderList(const Events& events, const HolidayClass& holidays, TListBox* list) {
    list->ClearList();
    list->AddStrings(DueLines(events, holidays));

    char buffer[kLineSize];
    MakeCurrentDateLine(TDate(), buffer, sizeof buffer);
    const int current = list->AddString(buffer);
    list->SetSelIndex(current);
    list->SetTopIndex(current);
    return current;
}
