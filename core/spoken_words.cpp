#include "core/spoken_words.h"

#include "core/crt.h"
#include "core/tdate.h"

std::string& SpokenWords::Next() {
    if (!text_.empty())
        text_.append(", ");
    return text_;
}

SpokenWords& SpokenWords::Add(std::string_view field) {
    field = TrimSpaces(field);
    if (!field.empty())
        Next().append(field);
    return *this;
}

SpokenWords& SpokenWords::Count(long number, std::string_view one, std::string_view many) {
    char digits[24];
    LineWriter(digits, sizeof digits).Int(number, 0);
    Next().append(digits).append(number == 1 ? one : many);
    return *this;
}

SpokenWords& SpokenWords::Date(long month, long day, std::string_view year) {
    char date[64];
    LineWriter line(date, sizeof date);
    line.Int(month, 2, true).Char('/').Int(day, 2, true);
    year = TrimSpaces(year);
    if (!year.empty())
        line.Char('/').Text(year);
    return Add(date);
}

SpokenWords& SpokenWords::Day(long day) {
    char text[32];
    LineWriter(text, sizeof text).Text("day ").Int(day, 0);
    return Add(text);
}

SpokenWords& SpokenWords::Weekday(std::string_view name) {
    name = TrimSpaces(name);
    for (unsigned day = 1; day <= 7; ++day) {
        const std::string_view whole = TDate::DayName(day);
        if (name.size() == 3 && whole.substr(0, 3) == name)
            return Add(whole);
    }
    return Add(name);
}

SpokenWords& SpokenWords::DaysLeft(long days_left) {
    if (days_left == 0)
        return Add("today");
    if (days_left < 0)
        return Count(-days_left, " day ago", " days ago");
    return Count(days_left, " day left", " days left");
}
