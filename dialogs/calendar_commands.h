#pragma once

// File, Export Calendar and File, Import Calendar of the reminder window.

class CalendarFolder;
class Events;
class HolidayClass;
class TWindow;

// Asks for a file and writes every enabled event and switched-on holiday to it as iCalendar,
// replacing the file atomically; tells the user when it could not be written.
void ExportCalendarCommand(TWindow* owner, const Events& events, HolidayClass* holidays);

// Asks for an iCalendar or vCard file, shows what it would add and what it leaves out, and
// after the user agrees adds the new events and saves events.dat once. True when events were
// added (the caller refreshes its list). With the calendar folder, an item whose UID it holds
// updates its event (keeping the UID) instead of adding a copy; the caller writes the folder
// after the save as after any other.
bool ImportCalendarCommand(TWindow* owner, Events* events, CalendarFolder* folder = nullptr);
