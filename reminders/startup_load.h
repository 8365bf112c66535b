#pragma once

// What both front ends do before they show anything: load the three data files and work out
// what is due. The window and quillane-list share it so that they list the same lines.

#include "core/data_file.h"
#include "settings/settings.h"

#include <cstdint>
#include <functional>

#include <memory>

class Event;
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

// Reads the events file at path (in the working directory) a block of records at a time, as
// EventsFile's read would take it (regular files only, a link another user could have
// planted refused, a file of more than max_records records not read, a short piece at the
// end dropped), and calls take with the event of each record in turn, never holding more
// than a block of the file. Returns why the file, found, was not read (or not read whole):
// kNone when it was, or when there is none.
DataFileProblem StreamEventsFile(const char* path, std::uint64_t max_records,
                                 const std::function<void(Event*)>& take);
