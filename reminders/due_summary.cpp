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

struct DueItem {
    int days_left;
    std::string text; // without the "when"
    int age;          // shown when above 0
};

// ASCII letters compared without case: the type names are English words.
bool SameWord(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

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
        if (SameWord(type, o.type))
            return o.word;
    return nullptr;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

std::string EventText(const Event& e) {
    const std::string_view name = Trimmed(TextOf(e.name));
    const std::string_view type = Trimmed(TextOf(e.type));
    std::string text = Cp1252ToUtf8(name);
    if (const char* word = PersonalOccasion(type)) {
        text += name.empty() ? "A " : "'s ";
        text += word;
    } else if (name.empty()) {
        text = type.empty() ? "An event" : Cp1252ToUtf8(type);
    } else if (!type.empty() && !SameWord(type, "Bill") && !SameWord(type, "Meeting")) {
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
    for (const auto& event : events) {
        const Event& e = *event;
        // show_event also holds every enabled event under Show All: the notice days decide.
        if (!e.show_event || e.days_left < 0 || e.days_left > e.days)
            continue;
        const bool age_shown = !e.year_blank && e.Kind() == Event::Recurrence::kYearly;
        items.push_back({e.days_left, EventText(e), age_shown ? e.event_age : 0});
    }
    const int count = std::min(holidays.num_holidays, HolidayClass::kCapacity);
    for (int i = 0; i < count; ++i) {
        const Holiday& h = holidays.Holidays[i];
        if (!h.show_holiday || h.days_left < 0 || h.days_left > h.notify_days)
            continue;
        const std::string_view name = Trimmed(TextOf(h.name));
        items.push_back({h.days_left, name.empty() ? "A holiday" : Cp1252ToUtf8(name), 0});
    }
    DueSummary out;
    if (items.empty())
        return out;
    std::stable_sort(items.begin(), items.end(),
                     [](const DueItem& a, const DueItem& b) { return a.days_left < b.days_left; });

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

    const std::size_t listed = items.size() <= kDueListed ? items.size() : kDueListed - 1;
    for (std::size_t i = 0; i < listed; ++i) {
        if (i)
            out.body += '\n';
        out.body += items[i].text + ' ' + When(items[i].days_left);
        if (items[i].age > 0)
            out.body += " (" + std::to_string(items[i].age) + ")";
    }
    if (listed < items.size()) {
        char more[40];
        std::snprintf(more, sizeof more, "\nand %zu more", items.size() - listed);
        out.body += more;
    }
    return out;
}
