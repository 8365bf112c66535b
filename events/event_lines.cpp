#include "events/event.h"

#include "platform/crt.h"

namespace {

constexpr std::size_t kSetupLineSize = 80;

// "%2s/%02d/%+4s": the date column of a setup line.
void SetupDate(LineWriter& line, std::string_view month, unsigned day, std::string_view year) {
    line.Column(month, 2, -1, false).Char('/').Int(day, 2, true).Char('/');
    line.Column(year, 4, -1, false);
}

} // namespace

void Event::MakeString(char* buffer, std::size_t size) const {
    const Recurrence kind = Kind();
    char temp_year[12] = {};
    char temp_age[12] = {};
    if (!(year_blank && kind != Recurrence::kMonthly)) {
        ItoA(Year, temp_year, sizeof temp_year);
        if (kind == Recurrence::kYearly)
            ItoA(event_age, temp_age, sizeof temp_age);
    }
    LineWriter line(buffer, size);
    line.Int(Month, 2, true).Char('/').Int(Day, 2, true).Char('/');
    line.Column(TextOf(temp_year), 4, -1, true).Char('\t');
    line.Column(TextOf(day_name), 0, 3, true).Text(".\t");
    line.Column(TextOf(name), 20, 20, true).Char('\t');
    line.Column(TextOf(temp_age), 4, -1, false).Char('\t');
    line.Column(TextOf(type), 14, 14, true).Char('\t');
    if (days_left == 0)
        line.Text("Today!!");
    else
        line.Int(days_left, 2);
}

int Event::AddListRecord(TListBox* mainlist, int sortby) {
    const Recurrence kind = Kind();
    char temp_year[12] = {};
    char temp_month[12] = {};
    if (!year_blank)
        LineWriter(temp_year, sizeof temp_year).Int(Year, 4, true);
    if (kind == Recurrence::kMonthly) {
        CopyText(temp_month, "xx");
        CopyText(temp_year, "xxxx");
    } else {
        LineWriter(temp_month, sizeof temp_month).Int(Month, 2, true);
    }

    char temp_old = ' ';
    const char* temp_notify = "";
    if (kind == Recurrence::kOnce) {
        temp_notify = "One Time";
        if (TDate(Day, Month, Year) < TDate())
            temp_old = 'x';
    } else if (kind == Recurrence::kMonthly) {
        temp_notify = "Monthly";
    } else if (kind == Recurrence::kYearly) {
        temp_notify = "Yearly";
    }

    char buffer[kSetupLineSize];
    LineWriter line(buffer, sizeof buffer);
    if (sortby == 1) {
        SetupDate(line, TextOf(temp_month), Day, TextOf(temp_year));
        line.Text(" \t ").Column(TextOf(name), 20, 20, true);
    } else {
        line.Column(TextOf(name), 20, 20, true).Text(" \t ");
        SetupDate(line, TextOf(temp_month), Day, TextOf(temp_year));
    }
    line.Text(" \t ").Column(temp_notify, 8, 8, true).Char('\t').Char(temp_old).Text("\t ");
    line.Column(TextOf(type), 14, 14, true);

    const int index = mainlist->AddString(std::string_view(buffer, line.Length()));
    list_item = static_cast<std::int16_t>(index);
    matches_listbox = 1;
    return index;
}
