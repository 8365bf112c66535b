#pragma once

#include "platform/window/application.h"
#include "shell/reminder_list.h"
#include "shell/settings.h"

#include <cstdint>
#include <memory>

class EventsFile;
class Events;
class HolidayClass;

// The program object. It owns, for the whole run, the event file and list, the holiday
// table, the settings and the reminder window's first fill; the windows borrow them.
class TquillaneApp : public TApplication {
public:
    TquillaneApp();
    ~TquillaneApp() override;

    void InitApplication() override;
    void InitMainWindow() override;
    bool IdleAction(long idleCount) override;

    void FillInitBuffer();
    void Read_ini();

    ConfigDataStruct ConfigData;
    int SoundPlayed = 1;
    long old_date_check = 0;
    std::unique_ptr<EventsFile> eventsfile;
    std::unique_ptr<Events> events;
    std::unique_ptr<HolidayClass> H;
    TInitTransfer initdata;
    TWindow* mainwin = nullptr;

    // The day key of a date: years since 1900 times 1000 plus the day of the year from 0.
    static long DayKey(TDate day);
};

int OwlMain(int argc, char* argv[]);
