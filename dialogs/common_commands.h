#pragma once

// What more than one of the program's dialogs does alike.

#include <functional>
#include <string>

class CalendarFolder;
class DataFile;
class Event;
class Events;
class TWindow;

// Asks the help engine, for window, about the program's help file: a topic by its context
// number (HELP_CONTEXT), the contents (HELP_INDEX) or how to use help (HELP_HELPONHELP).
void ShowHelp(TWindow* window, unsigned command, unsigned long data = 0);

// Delete Old: asks first (OK or Cancel), then removes every old event from the list. True when
// the user agreed and any event went: the caller then shows the change and saves it.
bool ConfirmDeleteOld(TWindow* owner, Events* events);

// Saves the event list to events.dat, telling the user when it could not be written: why,
// where the reason is known and is not a full disk. True when the save merged in changes
// made to the file by another program (the user is told): the list then holds other events,
// and the caller shows them.
bool SaveEvents(TWindow* owner, Events* events);
// What runs after each save by SaveEvents that wrote events.dat (the calendar folder follows
// the file), over owner; nothing until set, and an empty hook clears it.
void SetEventsSavedHook(std::function<void(TWindow* owner, Events* events)> hook);
// What runs when Modify in the event setup has changed the event before into after, ahead
// of the save (the calendar folder keeps the event's item); nothing until set.
void SetEventModifiedHook(std::function<void(const Event& before, const Event& after)> hook);
void NoteEventModified(const Event& before, const Event& after);
// The calendar folder in use (null: off), set by the program: the reminder window's Import
// gives it to ImportCalendarCommand.
void SetCalendarFolderInUse(CalendarFolder* folder);
CalendarFolder* CalendarFolderInUse();
// What to tell the user of a data file (name's) that was found but is not read, where it
// is more than a file that cannot be read: empty when there is nothing to tell.
std::string RefusedFileText(const char* name, const DataFile& file);
// Tells the user that a save of file merged in changes made to it elsewhere.
void TellMergedChanges(TWindow* owner, const char* file);
// The text of the message for a data file's (name's) last failed save: the reason where it
// is known and is not a full disk.
std::string WriteFailureText(const char* name, const DataFile& file);
