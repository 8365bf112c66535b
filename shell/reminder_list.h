#pragma once

// The reminder list as the main window holds it after a refill, built without a window so
// that the window and the terminal front end show the same lines.

#include "platform/list_box.h"
#include "platform/tdate.h"

#include <cstddef>

class Events;
class HolidayClass;

// "%02d/%02d/%d\t%-3.3s.\t-- Current Date --" of a day.
void MakeCurrentDateLine(TDate day, char* buffer, std::size_t size);

// Empties list and adds the line of every due event, of every shown holiday and the
// current-date line of today. Selects the current-date line, makes it the top line and
// returns its index.
int FillReminderList(const Events& events, const HolidayClass& holidays, TListBox* list);
