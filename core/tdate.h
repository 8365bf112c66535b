#pragma once

#include <compare>
#include <cstdint>

// A calendar date held as a Julian Day Number of the proleptic Gregorian calendar.
// Day number 0 is the invalid date; it compares earlier than every real date.
class TDate {
public:
    using JulTy = std::uint32_t;

    // Today's local date, as the program clock reports it (defined with it, in clock.cpp).
    TDate();
    // Years 0 to 99 mean 1900 to 1999. A date that does not exist gives the invalid date.
    TDate(unsigned day, unsigned month, unsigned year);

    static TDate FromJulnum(JulTy julnum);

    JulTy Julnum() const { return julnum_; }
    bool IsValid() const { return julnum_ != 0; }

    // 1 = Monday to 7 = Sunday; 0 for the invalid date.
    unsigned WeekDay() const;
    unsigned DayOfMonth() const;
    unsigned Month() const;
    unsigned Year() const;

    // "Monday".."Sunday" for 1..7, "January".."December" for 1..12; null otherwise.
    static const char* DayName(unsigned weekday);
    static const char* MonthName(unsigned month);

    // The year a stored year means: 0 to 99 are 1900 to 1999, as the constructor reads them.
    static constexpr unsigned FullYear(unsigned year) { return year <= 99 ? year + 1900 : year; }

    // Length of a month of a year up to kMaxYear, by the Gregorian rule; 0 for a month outside
    // 1..12 or a later year.
    static unsigned DaysInMonth(unsigned month, unsigned year);
    // The Gregorian rule, for any year: divisible by 4 and not by 100, or by 400.
    static bool IsLeapYear(long year);

    // Day arithmetic. The invalid date stays invalid, and so does a result outside the
    // range of years the type holds.
    TDate operator+(long days) const;
    TDate operator-(long days) const { return *this + -days; }
    TDate& operator+=(long days) { return *this = *this + days; }
    TDate& operator-=(long days) { return *this = *this - days; }
    // Difference of the day numbers.
    long operator-(const TDate& other) const {
        return static_cast<long>(julnum_) - static_cast<long>(other.julnum_);
    }

    friend bool operator==(const TDate&, const TDate&) = default;
    friend auto operator<=>(const TDate& a, const TDate& b) { return a.julnum_ <=> b.julnum_; }

    // The years the type holds: 100 to 32767 (0 to 99 are read as 1900 to 1999).
    static constexpr unsigned kMinYear = 100;
    static constexpr unsigned kMaxYear = 32767;

private:
    struct Raw {};
    TDate(Raw, JulTy julnum) : julnum_(julnum) {}

    JulTy julnum_ = 0;
};
