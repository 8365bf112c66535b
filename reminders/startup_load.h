#pragma once

// What both front ends do before they show anything: load the three data files and work out
// what is due. The window and quillane-list share it so that they list the same lines.

#include "settings/settings.h"

#include <memory>

class EventsFile;
class Events;
class HolidayClass;

struct StartupData {
    StartupData();
    ~StartupData();
    StartupData(StartupData&&) noexcept;
    StartupData& operator=(StartupData&&) noexcept;

    std::unique_ptr<EventsFile> eventsfile; // events.dat, attached to events
    std::unique_ptr<Events> events;
    std::unique_ptr<HolidayClass> H;
    ConfigDataStruct ConfigData;
};

// Reads events.dat, holidays.dat and quillane.ini from the working directory, in that order.
// A file that is missing or cannot be read leaves its part empty (or the defaults); nothing is
// reported and nothing written.
StartupData LoadStartupData();

// Marks the due events and holidays of today (every enabled one when showall is non-zero),
// the step before the first list is filled.
void ComputeDueItems(Events* events, HolidayClass* H, int showall);
