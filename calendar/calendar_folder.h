#pragma once

// The calendar folder: a directory that a sync program (vdirsyncer) keeps in step with a
// CalDAV server, one "<UID>.ics" per item, each a VCALENDAR of one VEVENT. The program keeps
// it in step with events.dat both ways:
//
//   program to folder: every enabled event has its own file, written (atomically, only when
//     its bytes change) from the export's bytes of that one event; a deleted or disabled
//     event's file is removed, but only while it still holds what the program wrote or took;
//   folder to program: a file added, changed or removed by another program is added to,
//     changes, or deletes its event in events.dat, through the file's save and its merge.
//
// The UID of each item and the record it stands for are kept in a map per data directory and
// folder in $XDG_STATE_HOME/quillane (events.dat keeps its format). Items the program cannot
// hold (weekly, several days, a time of day...) stay in the folder untouched and are told
// once. No Qt: the window and quillane-list both drive it.

#include "calendar/calendar_exchange.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Event;
class Events;
class EventsFile;

// The folder that quillane.conf names ([Calendar] Folder, as QSettings writes its INI file);
// empty when the key is missing, empty, not an absolute path or the file cannot be read.
std::string CalendarFolderFromConf(std::string_view conf_text);
// The same from $XDG_CONFIG_HOME/quillane/quillane.conf.
std::string ConfiguredCalendarFolder();

// An item of the folder that the program cannot hold: left as it is, told once.
struct FolderItemNote {
    std::string file;   // its name in the folder
    std::string item;   // its SUMMARY (UTF-8), or "(no name)"
    std::string reason; // as the import says it ("repeats weekly")
};

// What one step did.
struct FolderReport {
    // Folder to program.
    int added = 0;     // events added from new files
    int changed = 0;   // events changed from changed files
    int removed = 0;   // events deleted for removed files
    int conflicts = 0; // changed on both sides: both versions kept
    // Program to folder.
    int written = 0;       // files written (new or changed)
    int files_removed = 0; // files removed
    // Items that cannot be held, first seen (or changed) in this step; each told only once.
    std::vector<FolderItemNote> unholdable;
    // The event list changed (the window refills its list).
    bool events_changed = false;
    // events.dat was saved in this step (after events_changed).
    bool events_saved = false;
    // What went wrong, one text each (UTF-8): a file not written, events.dat not saved, the
    // folder not there. The step did what it could of the rest.
    std::vector<std::string> errors;

    bool Nothing() const {
        return added == 0 && changed == 0 && removed == 0 && conflicts == 0 && written == 0 &&
               files_removed == 0 && unholdable.empty() && errors.empty();
    }
};

// What a step did, for the user (UTF-8, lines parted by '\n', none after the last); empty
// when it did nothing. Unholdable items are each named with their reason.
std::string FolderSummary(const FolderReport& report);

// One data directory's calendar folder. Not thread-safe; one per window.
class CalendarFolder {
public:
    // folder: an absolute directory; data_dir: the directory events.dat is in (empty: the
    // working directory). The map is read again at a step whenever its file is no longer the
    // one this object last read or wrote, so that another process's step (quillane-list
    // --sync-folder) is seen; steps of two processes take turns on a lock.
    CalendarFolder(std::string folder, std::string data_dir = {});
    ~CalendarFolder();
    CalendarFolder(const CalendarFolder&) = delete;
    CalendarFolder& operator=(const CalendarFolder&) = delete;

    const std::string& Folder() const { return folder_; }

    // At start, after events.dat is read and before the list is filled: ApplyFolder, then
    // WriteFolder.
    FolderReport Start(Events* events, EventsFile* file);

    // Folder to program: reads events.dat again through file (another program's save since
    // is taken in, and events_changed set), takes in what other programs did to the folder
    // since the last step into events, and saves events.dat through file (its merge keeps
    // another writer's change) when they changed. A folder that lost all its items at once
    // (more than one) deletes no event: its items are written again, and errors says so. The map is
    // stored only after a successful save, so that nothing taken in is lost if the save fails (the
    // next step takes it again).
    FolderReport ApplyFolder(Events* events, EventsFile* file);

    // Program to folder: after every save of events.dat, the folder is made to match events:
    // an item written for each enabled event that has none or whose event changed, removed
    // for a deleted or disabled one, but only while it holds what the program wrote or took;
    // a file changed by another program since is left for the next ApplyFolder.
    FolderReport WriteFolder(const Events& events);

    // On a change in the folder (the window's watch): ApplyFolder, then WriteFolder (a merge
    // in the save may have brought other changes). events_changed says the list is to be
    // refilled.
    FolderReport Sync(Events* events, EventsFile* file);

    // The Modify hook: the event before was changed into after (the entry dialog's OK),
    // before the save and WriteFolder that follow. The item that stood for before keeps its
    // UID and file. Without it a changed record counts as one deleted and one added.
    void Modified(const Event& before, const Event& after);
    // The same for each update of an import by UID (ImportResult::updated), before
    // AddImported makes them.
    void Imported(const ImportResult& result);

    // The UIDs of this folder's map with their records, for an import by UID.
    std::vector<KnownUid> KnownUids() const;

    // Where the map of this data directory and folder is kept (empty without a state
    // directory).
    std::string MapPath() const;

    struct Map; // the UID map, in calendar_folder.cpp

private:
    std::string folder_;
    std::string data_dir_;
    std::unique_ptr<Map> pending_; // Modify hooks not yet written out
    std::unique_ptr<Map> cache_;   // the map as this object last read or wrote it
};

// The UIDs the program wrote or took in folder for the events of data_dir (empty: the working
// directory), each with its record: what an import by UID compares with (ImportCalendar).
std::vector<KnownUid> KnownFolderUids(const std::string& folder, const std::string& data_dir = {});
