#include "holidays/holidays.h"

#include "core/crt.h"

#include <algorithm>
#include <string_view>

namespace {

enum class Base { kEaster, kElection, kVictoria };

struct SpecialRule {
    std::string_view id;
    Base base;
    int offset;
};

constexpr SpecialRule kSpecialRules[] = {
    {"easter  ", Base::kEaster, 0},   {"goodfri ", Base::kEaster, -2},
    {"ashwed  ", Base::kEaster, -46}, {"mardigra", Base::kEaster, -47},
    {"palmsun ", Base::kEaster, -7},  {"ascensio", Base::kEaster, 39},
    {"election", Base::kElection, 1}, {"eastmon ", Base::kEaster, 1},
    {"victoria", Base::kVictoria, 0},
};

// 29 February comes back after eight years at most: 2096, then 2104.
constexpr int kMostYearsAhead = 8;

TDate Invalid() {
    return TDate::FromJulnum(0);
}

// Years 0 to 99 would be read as the 1900s by the date type, so the rules take only the years
// it holds as they are.
bool HeldYear(int year) {
    return year >= static_cast<int>(TDate::kMinYear) && year <= static_cast<int>(TDate::kMaxYear);
}

const SpecialRule* FindSpecial(const Holiday& h) {
    if (h.text_cut)
        return nullptr;
    for (const SpecialRule& rule : kSpecialRules)
        if (TextOf(h.id) == rule.id)
            return &rule;
    return nullptr;
}

} // namespace

std::vector<std::string_view> SpecialRuleIds() {
    std::vector<std::string_view> ids;
    for (const SpecialRule& rule : kSpecialRules)
        ids.push_back(rule.id);
    return ids;
}

void HolidayClass::CheckDates(int showall) {
    const TDate curdate;
    // The date of record curH's rule in a year; the invalid date when that year lacks it.
    const auto date_in = [this](int curH, int year) {
        const Holiday& h = Holidays[curH];
        TDate hdate = Invalid();
        if (h.type == 1)
            hdate = HeldYear(year)
                        ? TDate(static_cast<unsigned>(h.day), static_cast<unsigned>(h.month),
                                static_cast<unsigned>(year))
                        : Invalid();
        else if (h.type == 2)
            WeekDayCalc(h.week_of_month, h.day, h.month, year, &hdate);
        else if (h.type == 3 && !CheckSpecial(curH, &hdate, year))
            hdate = Invalid();
        return hdate;
    };

    const int count = std::clamp(num_holidays, 0, kCapacity);
    for (int curH = 0; curH < count; ++curH) {
        Holiday& h = Holidays[curH];
        h.show_holiday = 0;
        if (!h.enabled || h.text_cut || !curdate.IsValid())
            continue;

        // This year's date, or when it has passed (or this year lacks it) the next year's.
        // A rule that no year has a date for (31 April, month 13, week 7, an unknown type or
        // id) is found in none and the record stays unshown.
        TDate hdate = Invalid();
        const int first = static_cast<int>(curdate.Year());
        for (int year = first; year <= first + kMostYearsAhead && !hdate.IsValid(); ++year) {
            hdate = date_in(curH, year);
            if (hdate < curdate)
                hdate = Invalid();
        }
        if (!hdate.IsValid())
            continue;

        h.days_left = static_cast<std::int16_t>(hdate - curdate);
        if (h.days_left <= h.notify_days || showall) {
            CopyText(h.day_name, TDate::DayName(hdate.WeekDay()));
            h.show_holiday = 1;
            h.t_day = static_cast<std::int16_t>(hdate.DayOfMonth());
            h.t_month = static_cast<std::int16_t>(hdate.Month());
            h.t_year = static_cast<std::int16_t>(hdate.Year());
        }
    }
}

int HolidayClass::CheckSpecial(int curH, TDate* tempdate, int year) {
    if (curH < 0 || curH >= std::min(num_holidays, kCapacity))
        return 0;
    const SpecialRule* rule = FindSpecial(Holidays[curH]);
    if (!rule)
        return 0;
    TDate date = Invalid();
    switch (rule->base) {
    case Base::kEaster:
        Easter(year, &date);
        break;
    case Base::kElection:
        WeekDayCalc(1, 1, 11, year, &date);
        break;
    case Base::kVictoria:
        Victoria(year, &date);
        break;
    }
    date += rule->offset;
    if (!date.IsValid())
        return 0;
    *tempdate = date;
    return 1;
}

void HolidayClass::WeekDayCalc(int weeknum, int daynum, int month, int year, TDate* tempdate) {
    const bool sound = HeldYear(year) && month >= 1 && month <= 12 && daynum >= 1 && daynum <= 7 &&
                       (weeknum == -1 || (weeknum >= 1 && weeknum <= 5));
    if (!sound) {
        *tempdate = Invalid();
        return;
    }
    const unsigned m = static_cast<unsigned>(month);
    const unsigned y = static_cast<unsigned>(year);
    if (weeknum == -1) {
        *tempdate = TDate(TDate::DaysInMonth(m, y), m, y);
        int offset = daynum - static_cast<int>(tempdate->WeekDay());
        if (offset > 0)
            offset -= 7;
        *tempdate += offset;
    } else {
        *tempdate = TDate(1, m, y);
        int offset1 = daynum - static_cast<int>(tempdate->WeekDay());
        if (offset1 < 0)
            offset1 += 7;
        *tempdate += (weeknum - 1) * 7 + offset1;
    }
}

// The anonymous Gregorian computation (Meeus, Jones, Butcher): right for every Gregorian year,
// where Gauss's method with fixed constants fails in 1954, 1981, 2049, 2076 and other centuries.
void Easter(int year, TDate* tempdate) {
    if (!HeldYear(year)) {
        *tempdate = Invalid();
        return;
    }
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    *tempdate = TDate(static_cast<unsigned>(day), static_cast<unsigned>(month),
                      static_cast<unsigned>(year));
}

void Victoria(int year, TDate* tempdate) {
    if (!HeldYear(year)) {
        *tempdate = Invalid();
        return;
    }
    *tempdate = TDate(24, 5, static_cast<unsigned>(year));
    *tempdate -= static_cast<long>(tempdate->WeekDay()) - 1;
}
