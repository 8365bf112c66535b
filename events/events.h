#pragma once

#include "events/event.h"
#include "events/events_file.h"

// Works out, as of today, every enabled event's next occurrence, days left, weekday and
// age, and marks it due (show_event) when it lies within its notice days, or always when
// showall is non-zero.
void CheckDates(Events* events, int showall);
// The same for one event, as of curdate: what CheckDates does for each.
void CheckDate(Event* event, TDate curdate, int showall);

// Removes and destroys every one-time event dated before today; returns how many.
int DeleteOld(Events* events);

// Fills list with the setup line of every event (as AddListRecord makes it) in one sort, and
// leaves the events as adding them one by one would, each added line moving the later ones
// down: each event's list_item is the index of its own line, matches_listbox is 0 and edata
// points to the given buffer. n log n for n events.
void FillSetupList(Events* events, TListBox* list, int sortby, TEventTransfer* edata);
