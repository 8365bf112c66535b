#pragma once

// What the calendar units share: ownership of libical's components and its text, and a
// stable hash.

#include <libical/ical.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Marks a yearly event exported without a year: its start is only a date of the export's year.
inline constexpr char kNoYearProperty[] = "X-QUILLANE-NO-YEAR";

// The end of the UID of an exported holiday: the holiday table is the program's own, and its
// holidays are not taken back as events.
inline constexpr char kHolidayUidEnd[] = "-holiday@quillane";

// FNV-1a, 64 bits: a hash that never changes between runs or builds, for what is kept (an
// exported item's UID, the calendar folder's map of what a file held).
inline std::uint64_t Fnv1a(std::string_view text, std::uint64_t hash = 14695981039346656037ull) {
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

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
