#pragma once

// The reminder list as the main window holds it after a refill, built without a window so
// that the window and the terminal front end show the same lines.

#include "core/list_box.h"
#include "core/tdate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Events;
class HolidayClass;

// What the reminder window is filled from when it opens: its list lines, the long date
// text of today and the states of its two radio buttons.
struct TInitTransfer {
    TListBoxData lboxdata;
    char cur_date_text[60] = {};
    std::uint16_t showsome = 0; // "Show Upcoming"
    std::uint16_t showall = 0;  // "Show All"
};

// "%s %s %d, %d   (%2d/%02d/%4d)": "Monday December 21, 2026   (12/21/2026)".
void MakeLongDate(TDate day, char* buffer, std::size_t size);

// "%02d/%02d/%d\t%-3.3s.\t-- Current Date --" of a day; with spoken, its words from the
// same fields are appended to it: "03/15/1995, Wednesday, current date".
void MakeCurrentDateLine(TDate day, char* buffer, std::size_t size, std::string* spoken = nullptr);

// The lines of the reminder list, unsorted: the line of every due event, of every shown
// holiday, and last the current-date line of today, so that a sorted list puts it after any
// equal line. With spoken, each line's words are appended to it, made with the line.
std::vector<std::string> MakeReminderLines(const Events& events, const HolidayClass& holidays,
                                           TDate today, SpokenTexts* spoken = nullptr);

// Fills list with the reminder lines of today. Selects the current-date line, makes it the
// top line and returns its index.
int FillReminderList(const Events& events, const HolidayClass& holidays, TListBox* list);

// The window's first list from the same lines, the current-date line selected; today's long
// date; Show Upcoming chosen.
void FillInitTransfer(const Events& events, const HolidayClass& holidays, TInitTransfer* initdata);

// Where the columns of a reminder line start, in quarters of a dialog base unit: date,
// weekday, name, age, type, days left.
inline constexpr unsigned kReminderTabUnits[6] = {24, 36, 86, 96, 124, 140};

// A reminder line (one byte a character) laid out for a terminal in the window's columns,
// counted in average characters with the standard dialog base unit of 8 pixels: the first
// tab goes to the first column, the second to the second and so on, as in the window, whose
// fields each fit their column; past the last, every 8 characters. A field's trailing blanks
// are padding and are dropped; a field that fills its column is set off by one blank.
std::string ExpandReminderTabs(std::string_view line);
