/*
 * Gives today's date from a process-wide override when one is set, else from the system clock in
 * local time.
 */
#include "platform/clock.h"

#include <ctime>

namespace {
std::optional<TDate> fixed_today;
}

TDate ProgramClock::Today() {
    if (fixed_today)
        return *fixed_today;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return TDate::FromJulnum(0);
    // tm_mon counts from 0 and tm_year from 1900.
    return TDate(static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_mon + 1),
                 static_cast<unsigned>(local.tm_year + 1900));
}

void ProgramClock::SetToday(std::optional<TDate> day) {
    fixed_today = day;
}
