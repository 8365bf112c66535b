#pragma once

// How screen readers read the lines of the program's lists: the columns of a line in words,
// in the order shown, without the tabs and padding that place them. The shown lines stay as
// they are.

#include <string>
#include <string_view>

// A reminder list line: "03/17/1995, Friday, St. Patrick's Day, holiday, 2 days left"; an
// event's age is read after its name ("age 35"); the current-date line ends in "current
// date"; a one-time event past is so many days "ago".
std::string SpokenReminderLine(std::string_view line);

// A line of the holiday setup: "Epiphany, 3 days, enabled".
std::string SpokenHolidaySetupLine(std::string_view line);

// A line of the event setup, in either sort order: "03/20/1960, Ann, Yearly, Birthday", with
// "old" for a one-time event that has passed; a monthly event's date is read as its day
// ("day 20").
std::string SpokenSetupLine(std::string_view line);
