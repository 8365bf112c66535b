/*
 * Turns tab-separated list lines into comma-separated phrases. Each public function splits its
 * line with Fields, rewords the columns through helpers such as Date, Weekday and Count, and
 * gathers them in a Words object, whose Take yields the result. Reminder and event setup lines
 * with too few columns fall back to AllFields, so their text is still read.
 */
#include "reminders/spoken_lines.h"

#include "core/crt.h"
#include "core/tdate.h"

#include <vector>

namespace {

// One more field than there are tabs: "a\t\tb" gives "a", "" and "b", and an empty line gives one
// empty field, so f[0] exists for every caller. The fields are views and must not outlive the text
// behind line.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(TrimSpaces(line.substr(0, tab)));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

// Joins the parts that say something.
class Words {
public:
    // An empty part adds no comma either, so callers can pass blank columns without checking them.
    Words& Add(std::string_view part) {
        if (!part.empty())
            text_.append(text_.empty() ? "" : ", ").append(part);
        return *this;
    }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

// "Fri." as "Friday"; anything else as it stands.
std::string_view Weekday(std::string_view shown) {
    if (!shown.empty() && shown.back() == '.')
        shown.remove_suffix(1);
    for (unsigned day = 1; day <= 7; ++day) {
        const std::string_view name = TDate::DayName(day);
        if (shown.size() == 3 && name.substr(0, 3) == shown)
            return name;
    }
    return shown;
}

// "03/20/    " (a blank year) as "03/20"; "xx/20/xxxx" (every month) as "day 20".
std::string Date(std::string_view shown) {
    shown = TrimSpaces(shown);
    // Five characters guarantee two at position 3, so day.front() has something to read.
    // "xx/05/xxxx" gives "05", then "day 5".
    if (shown.size() >= 5 && shown.substr(0, 2) == "xx") {
        std::string_view day = shown.substr(3, 2);
        if (day.front() == '0')
            day.remove_prefix(1);
        return "day " + std::string(day);
    }
    while (!shown.empty() && (shown.back() == '/' || shown.back() == ' '))
        shown.remove_suffix(1);
    return std::string(shown);
}

std::string Count(std::string_view number, const char* one, const char* many) {
    return std::string(number) + (number == "1" ? one : many);
}

// A line not of the expected form: its fields as they stand.
std::string AllFields(std::string_view line) {
    Words words;
    for (std::string_view field : Fields(line))
        words.Add(field);
    return words.Take();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "03/20/1960", "03/20/" or "xx/20/xxxx", trimmed.
bool IsShownDate(std::string_view s) {
    // The length is tested first because the later tests index up to s[5]. The year is not looked
    // at, as it may be blank.
    return s.size() >= 6 && (IsDigit(s[0]) || s[0] == 'x') && (IsDigit(s[1]) || s[1] == 'x') &&
           s[2] == '/' && IsDigit(s[3]) && IsDigit(s[4]) && s[5] == '/';
}

} // namespace

std::string SpokenReminderLine(std::string_view line) {
    const std::vector<std::string_view> f = Fields(line);
    if (f.size() < 3)
        return AllFields(line);
    Words words;
    words.Add(Date(f[0])).Add(Weekday(f[1]));
    // The field count matters too: an item of that name with further columns is read as an
    // ordinary line.
    if (f.size() == 3 && f[2] == "-- Current Date --")
        return words.Add("current date").Take();
    words.Add(f[2]);
    // Without the test for empty, a line with no age would be read with a bare "age".
    if (f.size() > 3 && !f[3].empty())
        words.Add("age " + std::string(f[3]));
    if (f.size() > 4)
        words.Add(f[4] == "HOLIDAY" ? std::string_view("holiday") : f[4]);
    // The sign picks the wording: "-1" becomes "1 day ago", "-3" becomes "3 days ago" and "2"
    // becomes "2 days left".
    if (f.size() > 5) {
        if (f[5] == "Today!!")
            words.Add("today");
        else if (!f[5].empty() && f[5].front() == '-')
            words.Add(Count(f[5].substr(1), " day ago", " days ago")); // a one-time event past
        else
            words.Add(Count(f[5], " day left", " days left"));
    }
    return words.Take();
}

std::string SpokenHolidaySetupLine(std::string_view line) {
    const std::vector<std::string_view> f = Fields(line);
    Words words;
    words.Add(f[0]);
    if (f.size() > 1)
        words.Add(Count(f[1], " day", " days"));
    // A line without a third column is read as disabled.
    return words.Add(f.size() > 2 && f[2] == "x" ? "enabled" : "disabled").Take();
}

std::string SpokenSetupLine(std::string_view line) {
    const std::vector<std::string_view> f = Fields(line);
    if (f.size() < 5)
        return AllFields(line);
    // The sort order is told from the columns themselves. If both look like dates, as with an
    // event named "03/20/1960", the name is taken to come first.
    const bool date_first = IsShownDate(f[0]) && !IsShownDate(f[1]);
    Words words;
    if (date_first)
        words.Add(Date(f[0])).Add(f[1]);
    else
        words.Add(f[0]).Add(Date(f[1]));
    words.Add(f[2]).Add(f[3] == "x" ? "old" : "").Add(f[4]);
    return words.Take();
}
