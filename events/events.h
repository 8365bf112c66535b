#pragma once

#include "events/event.h"
#include "events/events_file.h"

// Works out, as of today, every enabled event's next occurrence, days left, weekday and
// age, and marks it due (show_event) when it lies within its notice days, or always when
// showall is non-zero.
void CheckDates(Events* events, int showall);

// Removes and destroys every one-time event dated before today; returns how many.
int DeleteOld(Events* events);
