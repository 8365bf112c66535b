#pragma once

// The text of the desktop notification that sums up what falls due, made from the reminder
// list's events and holidays after their dates were worked out (CheckDates), whether the
// list shows all items or only the upcoming ones.

#include <cstddef>
#include <string>

class Events;
class HolidayClass;

// UTF-8, plain text (no markup). Both empty when nothing is due.
struct DueSummary {
    std::string summary; // "2 due today, 3 coming up"
    std::string body;    // one item a line: "Anna's birthday today (35)", "Rent in 2 days"
};

// The most items the body names; past it, the first kDueListed - 1 and "and N more".
inline constexpr std::size_t kDueListed = 5;

// Every enabled event and holiday whose next date lies from today to its notice days ahead:
// today's first, then by days left; at equal days the events in list order, then the
// holidays in table order. A one-time event already past is not due.
DueSummary MakeDueSummary(const Events& events, const HolidayClass& holidays);
