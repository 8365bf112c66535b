#pragma once

// What a screen reader says for a line of the program's lists: the line's fields in words, in
// the order shown, joined by ", ", without the tabs and padding that place them on the
// screen. Each list line is made together with its words, from the same fields.

#include "core/crt.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class SpokenWords {
public:
    // The words are appended to text, after what it holds already (the words of earlier
    // lines, when a list keeps all its lines' words in one text), once they are complete:
    // when this goes. They are made in a buffer of their own, which holds the words of any
    // of the program's lines (a few fields of at most 40 characters); what would go past it
    // is left out.
    explicit SpokenWords(std::string& text) : text_(text) {}
    ~SpokenWords() { text_.append(buffer_, length_); }
    SpokenWords(const SpokenWords&) = delete;
    SpokenWords& operator=(const SpokenWords&) = delete;

    // A field without the blanks that pad it; an empty one says nothing.
    SpokenWords& Add(std::string_view field) {
        field = TrimSpaces(field);
        if (!field.empty())
            Next().Put(field);
        return *this;
    }
    // "age 35": a label and a field, nothing when the field is empty.
    SpokenWords& Labelled(std::string_view label, std::string_view field) {
        field = TrimSpaces(field);
        if (!field.empty())
            Next().Put(label).Put(field);
        return *this;
    }
    // "1 day" or "3 days": the number, then one or many.
    SpokenWords& Count(long number, std::string_view one, std::string_view many) {
        Next().Number(number, 0).Put(number == 1 ? one : many);
        return *this;
    }
    // "03/20/1960", or "03/20" without a year.
    SpokenWords& Date(long month, long day, std::string_view year) {
        Next().Number(month, 2).Put("/").Number(day, 2);
        year = TrimSpaces(year);
        if (!year.empty())
            Put("/").Put(year);
        return *this;
    }
    // "day 20": a day of every month.
    SpokenWords& Day(long day) {
        Next().Put("day ").Number(day, 0);
        return *this;
    }
    // A weekday shown by its first three letters as its whole name ("Fri" as "Friday");
    // anything else as it stands.
    SpokenWords& Weekday(std::string_view shown);
    // A reminder line's last column: "today", "2 days left", or for a one-time event past
    // "3 days ago".
    SpokenWords& DaysLeft(long days_left) {
        if (days_left == 0)
            return Add("today");
        if (days_left < 0)
            return Count(-days_left, " day ago", " days ago");
        return Count(days_left, " day left", " days left");
    }

private:
    SpokenWords& Next() { return length_ > 0 ? Put(", ") : *this; }
    SpokenWords& Put(std::string_view text) {
        const std::size_t n = std::min(text.size(), sizeof buffer_ - length_);
        std::memcpy(buffer_ + length_, text.data(), n);
        length_ += n;
        return *this;
    }
    // "%0Wd", as the lines show their numbers.
    SpokenWords& Number(long value, int width) {
        char digits[24];
        const unsigned long magnitude =
            value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        const char* const end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
        const auto used = static_cast<int>(end - digits) + (value < 0 ? 1 : 0);
        if (value < 0)
            Put("-");
        for (int pad = used; pad < width; ++pad)
            Put("0");
        return Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }

    std::string& text_;
    char buffer_[256];
    std::size_t length_ = 0;
};
