#pragma once

// What a screen reader says for a line of the program's lists: the line's fields in words, in
// the order shown, joined by ", ", without the tabs and padding that place them on the
// screen. Each list line is made together with its words, from the same fields.

#include <string>
#include <string_view>

class SpokenWords {
public:
    // Writes into text, which it first empties (a text kept from line to line keeps its room).
    explicit SpokenWords(std::string& text) : text_(text) { text_.clear(); }

    // A field without the blanks that pad it; an empty one says nothing.
    SpokenWords& Add(std::string_view field);
    // "1 day" or "3 days": the number, then one or many.
    SpokenWords& Count(long number, std::string_view one, std::string_view many);
    // "03/20/1960", or "03/20" without a year.
    SpokenWords& Date(long month, long day, std::string_view year);
    // "day 20": a day of every month.
    SpokenWords& Day(long day);
    // A weekday shown by its first three letters as its whole name ("Fri" as "Friday");
    // anything else as it stands.
    SpokenWords& Weekday(std::string_view name);
    // A reminder line's last column: "today", "2 days left", or for a one-time event past
    // "3 days ago".
    SpokenWords& DaysLeft(long days_left);

private:
    std::string& Next();

    std::string& text_;
};
