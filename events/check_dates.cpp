#include "events/events.h"

#include "core/crt.h"

#include <algorithm>

namespace {

// An anniversary in a given year. A day that the month lacks in that year (29 February in
// a common year, 31 April of an event without a year) falls on the month's last day.
TDate AnniversaryIn(unsigned day, unsigned month, unsigned year) {
    if (day < 1 || day > 31)
        return TDate::FromJulnum(0);
    const unsigned last = TDate::DaysInMonth(month, year);
    return TDate(std::min(day, last), month, year);
}

// The first day `day` of a month, from the month of today on, that is not yet past and
// that the month has. Today itself counts.
TDate NextMonthly(unsigned day, TDate today, unsigned* month, unsigned* year) {
    unsigned m = today.Month();
    unsigned y = today.Year();
    if (day < 1 || day > 31)
        return TDate::FromJulnum(0);
    for (int tries = 0; tries < 12; ++tries) {
        const TDate occurrence(day, m, y);
        if (occurrence.IsValid() && occurrence >= today) {
            *month = m;
            *year = y;
            return occurrence;
        }
        if (m == 12) {
            m = 1;
            ++y;
        } else {
            ++m;
        }
    }
    return TDate::FromJulnum(0);
}

} // namespace

void CheckDate(Event* event, TDate curdate, int showall) {
    Event& e = *event;
    const unsigned this_year = curdate.Year();
    e.show_event = 0;
    if (e.disable)
        return;

    TDate occurrence = TDate::FromJulnum(0);
    const Event::Recurrence kind = e.Kind();
    if (kind == Event::Recurrence::kOnce) {
        occurrence = TDate(e.Day, e.Month, e.Year);
    } else if (kind == Event::Recurrence::kMonthly) {
        unsigned month = 0, year = 0;
        occurrence = NextMonthly(e.Day, curdate, &month, &year);
        if (occurrence.IsValid()) {
            e.Month = static_cast<std::uint16_t>(month);
            e.Year = static_cast<std::uint16_t>(year);
        }
    } else if (kind == Event::Recurrence::kYearly) {
        occurrence = AnniversaryIn(e.Day, e.Month, this_year);
        if (occurrence.IsValid() && occurrence < curdate)
            occurrence = AnniversaryIn(e.Day, e.Month, this_year + 1);
    }
    // No recurrence, or a date no calendar has: only a damaged file holds such an
    // event, and it is never due.
    if (!occurrence.IsValid() || !curdate.IsValid())
        return;

    e.days_left = static_cast<std::int32_t>(occurrence - curdate);
    if (e.days_left <= e.days || showall) {
        CopyText(e.day_name, TDate::DayName(occurrence.WeekDay()));
        e.show_event = 1;
        if (e.year_blank || kind != Event::Recurrence::kYearly)
            e.event_age = -1;
        else
            e.event_age = static_cast<std::int32_t>(occurrence.Year()) -
                          static_cast<std::int32_t>(TDate::FullYear(e.Year));
    }
}

void CheckDates(Events* events, int showall) {
    const TDate curdate;
    const int count = events->GetItemsInContainer();
    for (int i = 0; i < count; ++i)
        CheckDate((*events)[i], curdate, showall);
}

int DeleteOld(Events* events) {
    const TDate curdate;
    // An impossible date is the invalid date, which is earlier than every day.
    return events->DestroyIf([&](const Event& curevent) {
        return curevent.once == 1 && TDate(curevent.Day, curevent.Month, curevent.Year) < curdate;
    });
}
