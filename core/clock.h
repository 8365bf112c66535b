#pragma once

#include "core/tdate.h"

#include <optional>

// The one place the program learns today's date. Tests and the terminal front end set a
// fixed day; otherwise it is the local date of the system clock.
class ProgramClock {
public:
    static TDate Today();
    static void SetToday(std::optional<TDate> day);
};

// The local time of day, to the hundredth of a second.
struct TimeOfDay {
    unsigned char ti_min = 0;
    unsigned char ti_hour = 0;
    unsigned char ti_hund = 0; // 0 to 99
    unsigned char ti_sec = 0;
};
// Reads the system clock (never the fixed day of tests).
void GetTime(TimeOfDay* t);
