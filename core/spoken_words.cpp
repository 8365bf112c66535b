/*
 * Expands a three-letter weekday from a list line to its full name for speech, using a table
 * filled once from TDate.
 */
#include "core/spoken_words.h"

#include "core/tdate.h"

#include <array>

namespace {

// The weekdays' names, measured once: a list of 100,000 lines reads one for each.
const std::array<std::string_view, 7>& DayNames() {
    static const std::array<std::string_view, 7> names = [] {
        std::array<std::string_view, 7> all;
        for (unsigned day = 1; day <= 7; ++day)
            all[day - 1] = TDate::DayName(day);
        return all;
    }();
    return names;
}

} // namespace

SpokenWords& SpokenWords::Weekday(std::string_view shown) {
    shown = TrimSpaces(shown);
    // The match is case-sensitive: "Fri" adds "Friday", while "fri" is added as it stands.
    if (shown.size() == 3)
        for (const std::string_view whole : DayNames())
            if (whole[0] == shown[0] && whole[1] == shown[1] && whole[2] == shown[2])
                return Add(whole);
    return Add(shown);
}
