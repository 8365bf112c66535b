/*
 * Formats one holiday record as a tab-separated reminder line, using the date, weekday and days
 * left already stored in it.
 */
#include "holidays/holidays.h"

#include "core/crt.h"

#include <algorithm>

void HolidayClass::MakeString(char* buffer, std::size_t size, int curH) const {
    LineWriter line(buffer, size);
    // The LineWriter has just made the buffer an empty string, so a bad index yields empty text.
    if (curH < 0 || curH >= std::min(num_holidays, kCapacity))
        return;
    const Holiday& h = Holidays[curH];
    char temp_year[12] = {};
    ItoA(h.t_year, temp_year, sizeof temp_year);
    line.Int(h.t_month, 2, true).Char('/').Int(h.t_day, 2, true).Char('/');
    line.Column(TextOf(temp_year), 4, -1, false).Char('\t');
    line.Column(TextOf(h.day_name), 3, 3, true).Text(".\t");
    line.Column(TextOf(h.name), 25, 25, true).Text("\t\tHOLIDAY\t");
    if (h.days_left == 0)
        line.Text("Today!!");
    else
        line.Int(h.days_left, 2);
}
