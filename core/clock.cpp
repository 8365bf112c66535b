#include "core/clock.h"

#include <ctime>
#include <sys/time.h>

namespace {
std::optional<TDate> fixed_today;
}

TDate ProgramClock::Today() {
    if (fixed_today)
        return *fixed_today;
    // The precise clock: time() may lag it by a tick, and then a wake-up at midnight would
    // still read the day before.
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    const std::time_t now = precise.tv_sec;
    std::tm local{};
    if (!localtime_r(&now, &local))
        return TDate::FromJulnum(0);
    return TDate(static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_mon + 1),
                 static_cast<unsigned>(local.tm_year + 1900));
}

void ProgramClock::SetToday(std::optional<TDate> day) {
    fixed_today = day;
}

// Here rather than with the rest of TDate, so that the calendar does not depend on the clock.
TDate::TDate() : TDate(ProgramClock::Today()) {}

void GetTime(TimeOfDay* t) {
    timeval now{};
    gettimeofday(&now, nullptr);
    const std::time_t seconds = now.tv_sec;
    std::tm local{};
    localtime_r(&seconds, &local);
    t->ti_hour = static_cast<unsigned char>(local.tm_hour);
    t->ti_min = static_cast<unsigned char>(local.tm_min);
    t->ti_sec = static_cast<unsigned char>(local.tm_sec);
    t->ti_hund = static_cast<unsigned char>(now.tv_usec / 10000);
}
