/*
 * Loads events, holidays and settings into one movable StartupData, whose events and holidays
 * ComputeDueItems then marks.
 */
#include "reminders/startup_load.h"

#include "events/events.h"
#include "holidays/holidays.h"

// Defaulted here because the unique_ptr members need their classes complete to delete them.
StartupData::StartupData() = default;
StartupData::~StartupData() = default;
StartupData::StartupData(StartupData&&) noexcept = default;
StartupData& StartupData::operator=(StartupData&&) noexcept = default;

StartupData LoadStartupData() {
    StartupData data;
    data.eventsfile = std::make_unique<EventsFile>("events.dat");
    data.events = std::make_unique<Events>();
    // events gets a plain pointer; eventsfile stays the owner and, declared first, is destroyed
    // after it.
    data.events->SetFile(data.eventsfile.get());
    data.eventsfile->ReadFile(data.events.get());
    data.H = std::make_unique<HolidayClass>();
    Read_ini(&data.ConfigData);
    return data;
}

void ComputeDueItems(Events* events, HolidayClass* H, int showall) {
    CheckDates(events, showall);
    H->CheckDates(showall);
}
