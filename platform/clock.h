#pragma once

#include "platform/tdate.h"

#include <optional>

// The one place the program learns today's date. Tests and the terminal front end set a
// fixed day; otherwise it is the local date of the system clock.
class ProgramClock {
public:
    static TDate Today();
    static void SetToday(std::optional<TDate> day);
};
