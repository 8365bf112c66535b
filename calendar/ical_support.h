#pragma once

// What the calendar units share of libical: ownership of its components and its text.

#include <libical/ical.h>

#include <memory>
#include <string>

// Marks a yearly event exported without a year: its start is only a date of the export's year.
inline constexpr char kNoYearProperty[] = "X-QUILLANE-NO-YEAR";

// The end of the UID of an exported holiday: the holiday table is the program's own, and its
// holidays are not taken back as events.
inline constexpr char kHolidayUidEnd[] = "-holiday@quillane";

struct IcalComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using IcalComponent = std::unique_ptr<icalcomponent, IcalComponentFree>;

// The component as iCalendar text (CRLF lines, folded and escaped by libical).
inline std::string IcalText(icalcomponent* component) {
    char* text = icalcomponent_as_ical_string_r(component);
    std::string out = text ? text : "";
    icalmemory_free_buffer(text);
    return out;
}
