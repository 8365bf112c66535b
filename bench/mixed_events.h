#pragma once

// The events the calendar benchmarks work on.

#include "core/crt.h"
#include "events/events.h"

#include <cstdint>
#include <cstdio>
#include <memory>

// count events: yearly birthdays with and without a year, monthly bills and one-time
// meetings, each with a name of its own.
inline void MakeEvents(int count, Events* to) {
    Events& events = *to;
    events.Reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto e = std::make_unique<Event>();
        e->Day = static_cast<std::uint16_t>(1 + i % 28);
        e->Month = static_cast<std::uint16_t>(1 + i % 12);
        e->Year = static_cast<std::uint16_t>(1940 + i % 80);
        e->days = 14;
        char name[21];
        std::snprintf(name, sizeof name, "Person %05d", i);
        CopyText(e->name, name);
        switch (i % 4) {
        case 0:
        case 1:
            e->yearly = 1;
            e->year_blank = i % 4 == 1;
            if (e->year_blank)
                e->Year = 0;
            CopyText(e->type, "Birthday");
            break;
        case 2:
            e->monthly = 1;
            e->Month = 0;
            e->Year = 0;
            e->year_blank = 1;
            CopyText(e->type, "Bill");
            break;
        default:
            e->once = 1;
            e->Year = static_cast<std::uint16_t>(2027 + i % 5);
            CopyText(e->type, "Meeting");
            break;
        }
        events.Add(std::move(e));
    }
}

inline Events MakeEvents(int count) {
    Events events;
    MakeEvents(count, &events);
    return events;
}
