// Writes the same yearly birthdays three times: as events.dat, as a reminder file of the
// remind program ("REM <day> <Mon> +14 MSG ...") and as a resource file of gcal
// ("0000MMDD ...", a date of every year), so that the programs get the same work.
//
//   make_birthdays COUNT DIR [NOTICE_DAYS]
//
// NOTICE_DAYS (default 14) is every birthday's notice; 366 makes every one of them due.

#include "core/crt.h"
#include "events/events.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_birthdays COUNT DIR [NOTICE_DAYS]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int notice = argc == 4 ? std::atoi(argv[3]) : 14;
    if (count < 0 || notice < 0 || notice > 32767 || ::chdir(argv[2]) != 0) {
        std::fprintf(stderr, "make_birthdays: bad count or directory\n");
        return 2;
    }
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::mt19937 rng(100000);
    Events events;
    std::FILE* rem = std::fopen("birthdays.rem", "w");
    std::FILE* gcal = std::fopen("birthdays.gcal", "w");
    if (!rem || !gcal)
        return 1;
    for (int i = 0; i < count; ++i) {
        auto e = std::make_unique<Event>();
        e->Month = static_cast<std::uint16_t>(1 + rng() % 12);
        e->Day = static_cast<std::uint16_t>(1 + rng() % TDate::DaysInMonth(e->Month, 2023));
        e->Year = static_cast<std::uint16_t>(1930 + rng() % 90);
        e->days = static_cast<std::int16_t>(notice);
        e->yearly = 1;
        char name[21];
        std::snprintf(name, sizeof name, "Person %d", i);
        CopyText(e->name, name);
        CopyText(e->type, "Birthday");
        std::fprintf(rem, "REM %d %s +%d MSG %s's birthday\n", e->Day, kMonths[e->Month - 1],
                     notice, name);
        std::fprintf(gcal, "0000%02d%02d %s's birthday\n", e->Month, e->Day, name);
        events.Add(std::move(e));
    }
    EventsFile file("events.dat");
    const bool ok = std::fclose(rem) == 0 && std::fclose(gcal) == 0 && file.WriteFile(&events) == 1;
    return ok ? 0 : 1;
}
