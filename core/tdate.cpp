/*
 * Converts between calendar dates and day numbers through sys_days, shifting by kUnixEpochJulnum.
 * A TDate stores just the number, and its day, month, year and weekday are worked out again at
 * each call. Dates outside kMinYear to kMaxYear become number 0, for which those calls return 0.
 */
#include "core/tdate.h"

#include <chrono>

namespace {

using namespace std::chrono;

// Julian Day Number of 1970-01-01, the epoch of sys_days.
constexpr long kUnixEpochJulnum = 2440588;

long JulnumOf(const year_month_day& ymd) {
    return sys_days{ymd}.time_since_epoch().count() + kUnixEpochJulnum;
}

year_month_day YmdOf(TDate::JulTy julnum) {
    // The cast keeps the subtraction signed, as days before 1970 come out negative: 2440587 gives
    // -1, which is 31 December 1969.
    return year_month_day{sys_days{days{static_cast<long>(julnum) - kUnixEpochJulnum}}};
}

const long kMinJulnum = JulnumOf(year{TDate::kMinYear} / January / 1);
const long kMaxJulnum = JulnumOf(year{TDate::kMaxYear} / December / 31);

const char* const kDayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

} // namespace

TDate::TDate(unsigned day, unsigned month, unsigned year) {
    if (year <= 99)
        year += 1900;
    // chrono's month and day hold reliable values only up to 255, so larger numbers must be turned
    // away before they are built.
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 || day > 31)
        return;
    const year_month_day ymd{std::chrono::year{static_cast<int>(year)}, std::chrono::month{month},
                             std::chrono::day{day}};
    // A day its month lacks, such as 30 February, passes the range test above but fails here,
    // leaving julnum_ at 0.
    if (ymd.ok())
        julnum_ = static_cast<JulTy>(JulnumOf(ymd));
}

TDate TDate::FromJulnum(JulTy julnum) {
    const bool held =
        static_cast<long>(julnum) >= kMinJulnum && static_cast<long>(julnum) <= kMaxJulnum;
    return TDate(Raw{}, held ? julnum : 0);
}

unsigned TDate::WeekDay() const {
    if (!IsValid())
        return 0;
    // Day number 2440588 is 0 days from the epoch, a Thursday, and gives 4.
    return weekday{sys_days{days{static_cast<long>(julnum_) - kUnixEpochJulnum}}}.iso_encoding();
}

unsigned TDate::DayOfMonth() const {
    return IsValid() ? static_cast<unsigned>(YmdOf(julnum_).day()) : 0;
}

unsigned TDate::Month() const {
    return IsValid() ? static_cast<unsigned>(YmdOf(julnum_).month()) : 0;
}

unsigned TDate::Year() const {
    return IsValid() ? static_cast<unsigned>(static_cast<int>(YmdOf(julnum_).year())) : 0;
}

const char* TDate::DayName(unsigned weekday) {
    return weekday >= 1 && weekday <= 7 ? kDayNames[weekday - 1] : nullptr;
}

const char* TDate::MonthName(unsigned month) {
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : nullptr;
}

bool TDate::IsLeapYear(long y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned TDate::DaysInMonth(unsigned month, unsigned year) {
    if (month < 1 || month > 12 || year > kMaxYear)
        return 0;
    const year_month_day_last month_end{std::chrono::year{static_cast<int>(year)} /
                                        std::chrono::month{month} / std::chrono::last};
    return static_cast<unsigned>(month_end.day());
}

TDate TDate::operator+(long n) const {
    if (!IsValid())
        return *this;
    const long j = static_cast<long>(julnum_) + n;
    // Tested while still a long, because the cast to the 32-bit JulTy could wrap a far too large
    // sum back into the valid range.
    if (j < kMinJulnum || j > kMaxJulnum)
        return FromJulnum(0);
    return FromJulnum(static_cast<JulTy>(j));
}
