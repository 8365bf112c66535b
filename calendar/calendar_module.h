#pragma once

// The calendar exchange as a module of its own (quillane-calendar.so), which the window
// program loads at its first import or export: libical, which the module links, is then
// loaded only by someone exchanging calendars, and costs the program's start nothing.
//
// The module carries its own copy of the record code it needs; the program hands it records
// and the day to work from, and gets back texts and new events. It never reads the clock.

#include "calendar/calendar_exchange.h"

#include <cstddef>
#include <string>

// The module's functions, as calendar_exchange.h declares them.
struct CalendarModuleApi {
    int version;
    std::string (*export_calendar)(const Events& events, HolidayClass& holidays, TDate today,
                                   int years, ExportCounts* counts);
    ImportResult (*import_calendar_file)(const char* path, const Events& existing);
    std::string (*import_summary)(const ImportResult& result, std::size_t listed_adds);
    int (*add_imported)(ImportResult* result, Events* events);
};

// Changed whenever the table or the records it passes change: a module of another version
// is not used.
inline constexpr int kCalendarModuleVersion = 2;

// The module's one exported function, by this name: its table for the asked version, or null.
inline constexpr char kCalendarModuleEntry[] = "quillane_calendar_module";
extern "C" {
using CalendarModuleEntry = const CalendarModuleApi* (*)(int version);
}
