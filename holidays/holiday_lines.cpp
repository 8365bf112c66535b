/*
 * Formats a record as tab-separated columns and, on request, as spoken words from the same fields;
 * the reminder line prints the date, weekday and days left that CheckDates last put in the record,
 * so CheckDates has to run first, while the setup line needs only the name and settings.
 */
#include "holidays/holidays.h"

#include "core/crt.h"
#include "core/spoken_words.h"

#include <algorithm>
#include <cstdio>

void HolidayClass::MakeString(char* buffer, std::size_t size, int curH, std::string* spoken) const {
    LineWriter line(buffer, size);
    if (curH < 0 || curH >= std::min(num_holidays, kCapacity))
        return;
    const Holiday& h = Holidays[curH];
    char temp_year[12] = {};
    ItoA(h.t_year, temp_year, sizeof temp_year);
    // The weekday and name as far as their columns show them.
    const std::string_view weekday = TextOf(h.day_name).substr(0, 3);
    const std::string_view name = TextOf(h.name).substr(0, 25);
    line.Int(h.t_month, 2, true).Char('/').Int(h.t_day, 2, true).Char('/');
    // Width 4 without a precision pads a short year with blanks on the left but does not cut a
    // longer one.
    line.Column(TextOf(temp_year), 4, -1, false).Char('\t');
    line.Column(weekday, 3, -1, true).Text(".\t");
    line.Column(name, 25, -1, true).Text("\t\tHOLIDAY\t");
    if (h.days_left == 0)
        line.Text("Today!!");
    else
        line.Int(h.days_left, 2);

    if (spoken)
        SpokenWords(*spoken)
            .Date(h.t_month, h.t_day, TextOf(temp_year))
            .Weekday(weekday)
            .Add(name)
            .Add("holiday")
            .DaysLeft(h.days_left);
}

std::string HolidayClass::MakeSetupLine(int curH, std::string* spoken) const {
    if (curH < 0 || curH >= std::min(num_holidays, kCapacity))
        return {};
    const Holiday& h = Holidays[curH];
    // A name of 40 characters, a tab, at most six for the days, a tab and the x.
    char line[64];
    // The precision keeps the read inside the name array; the longest line, 40 + 1 + 6 + 2
    // characters and a terminator, takes 50 of the 64 bytes.
    std::snprintf(line, sizeof line, "%.*s\t%d%s", static_cast<int>(TextOf(h.name).size()), h.name,
                  h.notify_days, h.enabled ? "\tx" : "");
    if (spoken)
        SpokenWords(*spoken)
            .Add(TextOf(h.name))
            .Count(h.notify_days, " day", " days")
            .Add(h.enabled ? "enabled" : "disabled");
    return line;
}
