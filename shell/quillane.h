#pragma once

#include "core/clock.h"
#include "core/file_snapshot.h"
#include "reminders/reminder_list.h"
#include "settings/settings.h"
#include "window/application.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CalendarFolder;
class DataDirWatch;
class DayWatch;
class DesktopNotifier;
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
    // What the data directory's watch saw changed (names of files in it): notes the work
    // for the idle time.
    void DataDirChanged(const std::vector<std::string>& names);
    // Takes in what another program changed of the three data files and shows it.
    void ReloadChangedFiles();
    // Tells the user of each data file found but not read (too large, a link another user
    // could have made), once for each refusal.
    void TellRefusedFiles();
    std::map<std::string, std::string> told_refusals;
    // Offers to merge each conflict copy of events.dat that a sync program left in the
    // directory and that holds events the list lacks (once per copy as it is).
    void OfferConflictCopies();

    ConfigDataStruct ConfigData;
    // The start-up sound: 0 while it waits, 1 once started or when it was off at start-up.
    int SoundPlayed = 1;
    long old_date_check = 0;
    TimeOfDay lcltime;
    // The hundredths of a second at start-up and 40 on (wrapping): the sound waits while the
    // clock's hundredths lie in that band, so it starts 0.41 s or more after start-up.
    std::uint16_t initTimeLow = 0;
    std::uint16_t initTimeHigh = 0;
    std::unique_ptr<EventsFile> eventsfile;
    std::unique_ptr<Events> events;
    std::unique_ptr<HolidayClass> H;
    TInitTransfer initdata;
    TWindow* mainwin = nullptr;
    // The data directory's watch; a change seen sets reload_pending (and conflicts_pending
    // for a conflict copy), and the idle work, which waits while a modal window is open,
    // takes it in.
    std::unique_ptr<DataDirWatch> data_watch;
    // Wakes the loop when the local date may have changed (midnight, the clock or the time
    // zone set), so that the idle work after the wake-up refills the list for the new date;
    // the loop sleeps otherwise.
    std::unique_ptr<DayWatch> day_watch;
    bool reload_pending = false;
    bool conflicts_pending = true;
    // The conflict copies offered in this run, as they were then.
    std::map<std::string, FileIdentity> offered_copies;

    // Setup, Notify When Due, as read at start-up and switched since.
    bool notify_when_due = true;
    // Sends the desktop notification of what is due on day (a DayKey), once a day: the day
    // keys done.
    void AnnounceDue(long day);
    std::set<long> announced_days;
    std::unique_ptr<DesktopNotifier> notifier;
    void CmNotifyWhenDue();

    // Setup, Calendar Folder: the folder of one iCalendar file per event (null: off), as
    // read at start-up and chosen since, and its watch. A change seen there sets
    // folder_pending, which the idle work, waiting while a modal window is open, takes in.
    std::unique_ptr<CalendarFolder> folder;
    std::unique_ptr<DataDirWatch> folder_watch;
    bool folder_pending = false;
    // What the folder's steps did, to show once the window is up (empty: nothing to tell).
    std::string folder_summary;
    void CmCalendarFolder();
    // Takes up folder_path (empty: off) and watches it.
    void UseCalendarFolder(const std::string& folder_path);
    // A step with the folder: at start (or when chosen) Start, else Sync: takes in what
    // another program changed there (saving events.dat when the events changed) and writes
    // the folder to match the events; notes in folder_summary what there is to tell (the
    // files written only when tell_writes). True when the events changed.
    bool SyncCalendarFolder(bool at_start, bool tell_writes = false);
    // After a save of events.dat: the folder follows it; a failure is told.
    void WriteCalendarFolder();
    // Shows folder_summary, if any, without waiting for an answer.
    void TellFolderSummary();

    // The day key of a date: years since 1900 times 1000 plus the day of the year from 0.
    static long DayKey(TDate day);
    // Whether the start-up sound is due at a reading of hund hundredths: outside the band
    // from low up to high (wrapping from 99 to 0).
    static bool SoundDue(unsigned low, unsigned high, unsigned hund) {
        return high >= 40 ? (hund > high || hund < low) : (hund > high && hund < low);
    }
};

int OwlMain(int argc, char* argv[]);
