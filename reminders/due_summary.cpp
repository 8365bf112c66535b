#include "reminders/due_summary.h"

#include "core/cp1252.h"
#include "core/crt.h"
#include "events/events.h"
#include "holidays/holidays.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A due event or holiday, ranked by days left and then by its place: the events in list
// order, then the holidays in table order. Its text is made only when it is listed.
struct DueItem {
    int days_left;
    std::size_t place;
    const Event* event;     // or
    const Holiday* holiday; // when event is null
};

// The word for an event of one of the types named after a person or couple, which reads
// as "Anna's birthday"; null for the others, whose name alone says what is due ("Rent").
const char* PersonalOccasion(std::string_view type) {
    struct Occasion {
        const char* type;
        const char* word;
    };
    // The stored type name is misspelt in every file the program wrote; the proper
    // spelling is accepted too, as a user may type it.
    static constexpr Occasion kOccasions[] = {
        {"Birthday", "birthday"},
        {"Aniversary", "anniversary"},
        {"Anniversary", "anniversary"},
        {"Wedding", "wedding"},
    };
    for (const Occasion& o : kOccasions)
        if (EqualIgnoringAsciiCase(type, o.type))
            return o.word;
    return nullptr;
}

std::string EventText(const Event& e) {
    const std::string_view name = TrimSpaces(TextOf(e.name));
    const std::string_view type = TrimSpaces(TextOf(e.type));
    std::string text = Cp1252ToUtf8(name);
    if (const char* word = PersonalOccasion(type)) {
        text += name.empty() ? "A " : "'s ";
        text += word;
    } else if (name.empty()) {
        text = type.empty() ? "An event" : Cp1252ToUtf8(type);
    } else if (!type.empty() && !EqualIgnoringAsciiCase(type, "Bill") &&
               !EqualIgnoringAsciiCase(type, "Meeting")) {
        // A type of the user's own says what kind of thing the name is.
        text += " (" + Cp1252ToUtf8(type) + ")";
    }
    return text;
}

std::string When(int days_left) {
    if (days_left == 0)
        return "today";
    if (days_left == 1)
        return "tomorrow";
    char text[24];
    std::snprintf(text, sizeof text, "in %d days", days_left);
    return text;
}

} // namespace

DueSummary MakeDueSummary(const Events& events, const HolidayClass& holidays) {
    std::vector<DueItem> items;
    std::size_t place = 0;
    for (const auto& event : events) {
        const Event& e = *event;
        ++place;
        // show_event also holds every enabled event under Show All: the notice days decide.
        if (e.show_event && e.days_left >= 0 && e.days_left <= e.days)
            items.push_back({e.days_left, place, &e, nullptr});
    }
    const int count = std::min(holidays.num_holidays, HolidayClass::kCapacity);
    for (int i = 0; i < count; ++i) {
        const Holiday& h = holidays.Holidays[i];
        ++place;
        if (h.show_holiday && h.days_left >= 0 && h.days_left <= h.notify_days)
            items.push_back({h.days_left, place, nullptr, &h});
    }
    DueSummary out;
    if (items.empty())
        return out;

    const auto today = static_cast<std::size_t>(std::count_if(
        items.begin(), items.end(), [](const DueItem& i) { return i.days_left == 0; }));
    const std::size_t later = items.size() - today;
    char summary[64];
    if (today && later)
        std::snprintf(summary, sizeof summary, "%zu due today, %zu coming up", today, later);
    else if (today)
        std::snprintf(summary, sizeof summary, "%zu due today", today);
    else
        std::snprintf(summary, sizeof summary, "%zu coming up", later);
    out.summary = summary;

    // Only the listed few are put in order: the places make every key distinct.
    const std::size_t listed = items.size() <= kDueListed ? items.size() : kDueListed - 1;
    std::partial_sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(listed),
                      items.end(), [](const DueItem& a, const DueItem& b) {
                          return a.days_left != b.days_left ? a.days_left < b.days_left
                                                            : a.place < b.place;
                      });
    for (std::size_t i = 0; i < listed; ++i) {
        const DueItem& item = items[i];
        if (i)
            out.body += '\n';
        if (item.event) {
            const Event& e = *item.event;
            out.body += EventText(e) + ' ' + When(item.days_left);
            const bool age_shown = !e.year_blank && e.Kind() == Event::Recurrence::kYearly;
            if (age_shown && e.event_age > 0)
                out.body += " (" + std::to_string(e.event_age) + ")";
        } else {
            const std::string_view name = TrimSpaces(TextOf(item.holiday->name));
            out.body +=
                (name.empty() ? "A holiday" : Cp1252ToUtf8(name)) + ' ' + When(item.days_left);
        }
    }
    if (listed < items.size()) {
        char more[40];
        std::snprintf(more, sizeof more, "\nand %zu more", items.size() - listed);
        out.body += more;
    }
    return out;
}
