/*
 * Holds the messages, the save step and the hooks that several dialogs share. SaveEvents writes
 * the list through its eventsfile, tells of a merge, then either shows the text WriteFailureText
 * builds or runs the saved hook. The hooks and the calendar folder pointer live in function-local
 * statics reached through accessors, so what is set stays in force until it is set again.
 */
#include "dialogs/common_commands.h"

#include "core/data_file.h"
#include "events/events.h"
#include "events/events_file.h"
#include "help/help.h"
#include "window/window.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

void ShowHelp(TWindow* window, unsigned command, unsigned long data) {
    WinHelp(window, "quillane.hlp", command, data);
}

bool ConfirmDeleteOld(TWindow* owner, Events* events) {
    // DeleteOld runs only after OK. Cancel, or a count of 0, gives false, so the caller has no
    // change to show or save.
    return owner->MessageBox("Quillane is about to delete all Old Events, Continue?", "Warning",
                             MB_OKCANCEL) == IDOK &&
           DeleteOld(events) > 0;
}

std::string WriteFailureText(const char* name, const DataFile& file) {
    const std::string start = std::string("Problem writing to file : ") + name + "  ";
    const bool unreadable = file.problem == DataFileProblem::kNotRegular ||
                            file.problem == DataFileProblem::kUnreadable;
    // A file that is not regular or is unreadable gets this text only when write_refused is set;
    // otherwise write_error below decides the wording. Any other problem that has a text is told
    // here, ahead of write_error.
    if (const char* why = DataFileProblemText(file.problem);
        why && (!unreadable || file.write_refused)) {
        std::string text = start + "It " + why + ", so it is left as it was.";
        if (file.problem == DataFileProblem::kKeepsChanging)
            text += " Please try again.";
        return text;
    }
    switch (file.write_error) {
    // A write_error of 0 carries no reason to name, so it shares the wording for a full disk or an
    // exhausted quota.
    case 0:
    case ENOSPC:
    case EDQUOT:
        return start + "Disk may be full.";
    default:
        return start + std::strerror(file.write_error) + ".";
    }
}

std::string RefusedFileText(const char* name, const DataFile& file) {
    if (file.problem != DataFileProblem::kTooLarge && file.problem != DataFileProblem::kLinkRefused)
        return {};
    return std::string(name) + " " + DataFileProblemText(file.problem) +
           ", so Quillane does not read it and leaves it as it is.";
}

void TellMergedChanges(TWindow* owner, const char* file) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s was changed by another program, or on another computer, since Quillane "
                  "read it. Those changes were merged with yours, and nothing was lost.",
                  file);
    owner->MessageBox(text, "Quillane", MB_OK);
}

namespace {

std::function<void(TWindow*, Events*)>& EventsSavedHook() {
    static std::function<void(TWindow*, Events*)> hook;
    return hook;
}

std::function<void(const Event&, const Event&)>& EventModifiedHook() {
    static std::function<void(const Event&, const Event&)> hook;
    return hook;
}

CalendarFolder*& FolderInUse() {
    static CalendarFolder* folder = nullptr;
    return folder;
}

} // namespace

void SetCalendarFolderInUse(CalendarFolder* folder) {
    FolderInUse() = folder;
}

CalendarFolder* CalendarFolderInUse() {
    return FolderInUse();
}

void SetEventModifiedHook(std::function<void(const Event& before, const Event& after)> hook) {
    EventModifiedHook() = std::move(hook);
}

void NoteEventModified(const Event& before, const Event& after) {
    // Calling an empty std::function throws, so without this test a Modify made while no hook is
    // set would fail.
    if (EventModifiedHook())
        EventModifiedHook()(before, after);
}

void SetEventsSavedHook(std::function<void(TWindow* owner, Events* events)> hook) {
    EventsSavedHook() = std::move(hook);
}

bool SaveEvents(TWindow* owner, Events* events) {
    if (!events->eventsfile) {
        owner->MessageBox("Problem writing to file : events.dat  Disk may be full.", "Error",
                          MB_OK);
        return false;
    }
    const bool written = events->eventsfile->WriteFile(events) != 0;
    const bool merged = events->eventsfile->merged_elsewhere;
    // Told whether or not the write succeeded, because merged is also returned either way and the
    // caller then redraws the list.
    if (merged)
        TellMergedChanges(owner, "events.dat");
    if (!written)
        owner->MessageBox(WriteFailureText("events.dat", *events->eventsfile).c_str(), "Error",
                          MB_OK);
    else if (EventsSavedHook())
        EventsSavedHook()(owner, events);
    return merged;
}
