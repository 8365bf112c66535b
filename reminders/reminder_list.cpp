/*
 * Turns the loaded events and holidays into the text lines of the reminder list, with matching
 * spoken words when these are wanted. MakeReminderLines is the common source: FillInitTransfer
 * stores its lines for a window about to open, and FillReminderList hands them to an existing list
 * box. Both rely on the current-date line being made last, since that is how they find the line to
 * select. The show flags and computed days must be up to date beforehand, as nothing here works
 * them out. ExpandReminderTabs works afterwards on one finished line.
 */
#include "reminders/reminder_list.h"

#include "core/crt.h"
#include "core/spoken_words.h"
#include "events/events.h"
#include "holidays/holidays.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr std::size_t kLineSize = 200;
} // namespace

void MakeCurrentDateLine(TDate day, char* buffer, std::size_t size, std::string* spoken) {
    const char* name = TDate::DayName(day.WeekDay());
    const std::string_view weekday = std::string_view(name ? name : "").substr(0, 3);
    char year[24];
    // The year is made into text once, so that the line and its spoken words carry the same
    // digits.
    LineWriter(year, sizeof year).Int(day.Year(), 0);
    LineWriter line(buffer, size);
    line.Int(day.Month(), 2, true).Char('/').Int(day.DayOfMonth(), 2, true).Char('/');
    line.Text(year).Char('\t').Text(weekday);
    line.Text(".\t-- Current Date --");
    if (spoken)
        SpokenWords(*spoken)
            .Date(day.Month(), day.DayOfMonth(), year)
            .Weekday(weekday)
            .Add("current date");
}

void MakeLongDate(TDate day, char* buffer, std::size_t size) {
    const char* weekday = TDate::DayName(day.WeekDay());
    const char* month = TDate::MonthName(day.Month());
    LineWriter line(buffer, size);
    line.Text(weekday ? weekday : "").Char(' ').Text(month ? month : "").Char(' ');
    line.Int(day.DayOfMonth(), 0).Text(", ").Int(day.Year(), 0).Text("   (");
    // The month is padded with a blank but the day with a zero: March 5, 2026 ends in "(
    // 3/05/2026)".
    line.Int(day.Month(), 2).Char('/').Int(day.DayOfMonth(), 2, true).Char('/');
    line.Int(day.Year(), 4).Char(')');
}

std::vector<std::string> MakeReminderLines(const Events& events, const HolidayClass& holidays,
                                           TDate today, SpokenTexts* spoken) {
    std::vector<std::string> lines;
    char buffer[kLineSize];
    // make(words) makes a line in buffer and its words (when wanted) into words, and returns
    // the line's length.
    std::string line_words; // each line's in turn, in a text that keeps its room
    const auto add = [&](auto make) {
        line_words.clear();
        // make fills buffer before the string is built from it; the first argument is only the
        // buffer's address, so the order in which the two are evaluated does not matter.
        lines.emplace_back(buffer, make(spoken ? &line_words : nullptr));
        // Appended even when the words are empty, so that entry i of spoken stays with line i.
        if (spoken)
            spoken->Append(line_words);
    };
    for (const auto& event : events)
        if (event->show_event)
            add([&](std::string* words) {
                return event->MakeString(buffer, sizeof buffer, words);
            });
    for (int curH = 0; curH < holidays.num_holidays; ++curH)
        if (holidays.Holidays[curH].show_holiday)
            add([&](std::string* words) {
                holidays.MakeString(buffer, sizeof buffer, curH, words);
                return std::strlen(buffer);
            });
    add([&](std::string* words) {
        MakeCurrentDateLine(today, buffer, sizeof buffer, words);
        return std::strlen(buffer);
    });
    return lines;
}

void FillInitTransfer(const Events& events, const HolidayClass& holidays, TInitTransfer* initdata) {
    const TDate today;
    MakeLongDate(today, initdata->cur_date_text, sizeof initdata->cur_date_text);
    // MakeReminderLines appends to the spoken texts, so old ones would shift every line's words.
    initdata->lboxdata.Spoken.Clear();
    initdata->lboxdata.Strings =
        MakeReminderLines(events, holidays, today, &initdata->lboxdata.Spoken);
    // The date line is always made, so the index is at least 0, even without events or holidays.
    initdata->lboxdata.SelIndices = {static_cast<int>(initdata->lboxdata.Strings.size()) - 1};
    initdata->showall = 0;
    initdata->showsome = 1;
}

int FillReminderList(const Events& events, const HolidayClass& holidays, TListBox* list) {
    SpokenTexts spoken;
    std::vector<std::string> lines = MakeReminderLines(events, holidays, TDate(), &spoken);
    // The date line went in last, so the last index Fill returns is its place in the list.
    const int current = list->Fill(std::move(lines), std::move(spoken)).back();
    list->SetSelIndex(current);
    list->SetTopIndex(current);
    return current;
}

// Columns are counted in bytes, so a line must be expanded before it is converted to UTF-8. For
// "12/21/2026\tMon.", the first stop is 8 / 4 * 24 / 4 = 12; the date ends at 10, so two blanks
// follow it.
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
        // Trimmed from the field, not from out, which would also lose the blanks that brought an
        // empty field to its column.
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
        // next is never below x in either case, so the unsigned difference cannot wrap.
        out.append(next - x, ' ');
        start = tab + 1;
    }
}
