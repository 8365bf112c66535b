#include "dialogs/common_commands.h"

#include "events/events.h"
#include "events/events_file.h"
#include "services/help/help.h"
#include "window/window.h"

void ShowHelp(TWindow* window, unsigned command, unsigned long data) {
    WinHelp(window, "quillane.hlp", command, data);
}

bool ConfirmDeleteOld(TWindow* owner, Events* events) {
    return owner->MessageBox("Quillane is about to delete all Old Events, Continue?", "Warning",
                             MB_OKCANCEL) == IDOK &&
           DeleteOld(events) > 0;
}

void SaveEvents(TWindow* owner, Events* events) {
    if (!events->eventsfile || !events->eventsfile->WriteFile(events))
        owner->MessageBox("Problem writing to file : events.dat  Disk may be full.", "Error",
                          MB_OK);
}
