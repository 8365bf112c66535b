#pragma once

// Wakes the message loop when the local calendar date may have changed: at every local
// midnight, when the system clock is set (also on waking from suspend) and when the system's
// time zone is changed. Between those it costs nothing: no timer runs and the process sleeps.
// Each wake-up re-reads the time zone and then calls woke(); the loop's idle work, which
// runs after it, finds the new date.

#include <ctime>
#include <functional>
#include <memory>

class DayWatch {
public:
    // next(now) is the moment of the next wake-up after now; by default the next local
    // midnight.
    using NextWake = std::function<std::time_t(std::time_t now)>;

    // zone_dir is the folder holding the system's zone link "localtime".
    explicit DayWatch(std::function<void()> woke, NextWake next = NextLocalMidnight,
                      const char* zone_dir = "/etc");
    ~DayWatch();
    DayWatch(const DayWatch&) = delete;
    DayWatch& operator=(const DayWatch&) = delete;

    // False when the system gave no timer (the date is then only seen at other wake-ups).
    bool Active() const;

    static std::time_t NextLocalMidnight(std::time_t now);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
