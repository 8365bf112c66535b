#include "dialogs/common_commands.h"

#include "events/events.h"
#include "events/events_file.h"
#include "services/help/help.h"
#include "window/window.h"

#include <cerrno>
#include <cstring>

void ShowHelp(TWindow* window, unsigned command, unsigned long data) {
    WinHelp(window, "quillane.hlp", command, data);
}

bool ConfirmDeleteOld(TWindow* owner, Events* events) {
    return owner->MessageBox("Quillane is about to delete all Old Events, Continue?", "Warning",
                             MB_OKCANCEL) == IDOK &&
           DeleteOld(events) > 0;
}

std::string EventsWriteFailureText(const EventsFile& file) {
    const std::string start = "Problem writing to file : events.dat  ";
    if (file.write_refused)
        return start + "It exists but could not be read, so it is left as it was.";
    switch (file.write_error) {
    case 0:
    case ENOSPC:
    case EDQUOT:
        return start + "Disk may be full.";
    default:
        return start + std::strerror(file.write_error) + ".";
    }
}

void SaveEvents(TWindow* owner, Events* events) {
    if (!events->eventsfile) {
        owner->MessageBox("Problem writing to file : events.dat  Disk may be full.", "Error",
                          MB_OK);
        return;
    }
    if (!events->eventsfile->WriteFile(events))
        owner->MessageBox(EventsWriteFailureText(*events->eventsfile).c_str(), "Error", MB_OK);
}
