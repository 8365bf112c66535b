/*
 * Carries one event's values between the event and the entry dialog's text buffer, and adds to or
 * takes from the list that owns the events. FillBuffer writes the text to edit; afterwards
 * CheckDateValid judges that text and CopyBuffer takes it over without checking it again, so the
 * check comes first. All three go through edata, which must point to a live buffer.
 */
#include "events/event.h"

#include "core/crt.h"

#include <cstring>

const char Type_Names[num_types][15] = {"Birthday", "Bill", "Aniversary", "Wedding", "Meeting"};

Event::Event() = default;

Event::Event(TEventTransfer* eventdata) : edata(eventdata), tempdate() {
    Month = static_cast<std::uint16_t>(tempdate.Month());
    Day = static_cast<std::uint16_t>(tempdate.DayOfMonth());
    Year = static_cast<std::uint16_t>(tempdate.Year());
    days = 14;
    CopyText(type, "Birthday");
    yearly = 1;
}

void Event::FillBuffer() {
    TEventTransfer& b = *edata;
    ItoA(Month, b.month_edit, sizeof b.month_edit);
    ItoA(Day, b.day_edit, sizeof b.day_edit);
    if (year_blank)
        CopyText(b.year_edit, "");
    else
        ItoA(Year, b.year_edit, sizeof b.year_edit);
    ItoA(days, b.days_edit, sizeof b.days_edit);
    CopyText(b.name_edit, TextOf(name));
    b.type_combo.SelectString(TextOf(type));
    b.check_disable = static_cast<std::uint16_t>(disable);
    b.radio_once = static_cast<std::uint16_t>(once);
    b.radio_monthly = static_cast<std::uint16_t>(monthly);
    b.radio_yearly = static_cast<std::uint16_t>(yearly);
    // Has to follow the numeric writes, which it overwrites: a monthly event's month and year are
    // those of the occurrence CheckDates last stored, not something to edit.
    if (monthly) {
        CopyText(b.month_edit, "xx");
        CopyText(b.year_edit, "xxxx");
    }
}

void Event::CopyBuffer() {
    const TEventTransfer& b = *edata;
    days = AtoI16(TextOf(b.days_edit));
    CopyText(name, TextOf(b.name_edit));
    disable = static_cast<std::int16_t>(b.check_disable);
    once = static_cast<std::int16_t>(b.radio_once);
    monthly = static_cast<std::int16_t>(b.radio_monthly);
    yearly = static_cast<std::int16_t>(b.radio_yearly);
    CopyText(type, b.type_combo.GetSelection());
    Day = AtoU16(TextOf(b.day_edit));
    Month = AtoU16(TextOf(b.month_edit));
    const std::uint16_t y = AtoU16(TextOf(b.year_edit));
    // A typed 0 counts as blank just as an empty field does, since only the number is looked at.
    year_blank = y == 0 ? 1 : 0;
    Year = y;
}

// Reads the buffer, not the event, so a rejected entry leaves the event as it was. A yearly date
// without a year need not exist: day 31 of month 4 passes and CheckDates moves it to the 30th,
// while with a year it fails.
int Event::CheckDateValid() const {
    const TEventTransfer& b = *edata;
    const unsigned d = AtoU16(TextOf(b.day_edit));
    const unsigned m = AtoU16(TextOf(b.month_edit));
    const unsigned y = AtoU16(TextOf(b.year_edit));
    bool valid = false;
    if (b.radio_once)
        valid = TDate(d, m, y).IsValid();
    else if (b.radio_monthly)
        valid = d >= 1 && d <= 31;
    else if (b.radio_yearly)
        valid = y != 0 ? TDate(d, m, y).IsValid() : (d >= 1 && d <= 31 && m >= 1 && m <= 12);
    return valid ? 1 : 0;
}

int Events::Add(std::unique_ptr<Event> event) {
    items_.push_back(std::move(event));
    return 1;
}

std::unique_ptr<Event> Events::Detach(int index) {
    if (index < 0 || index >= GetItemsInContainer())
        return nullptr;
    auto at = items_.begin() + index;
    // The pointer is moved out before the erase, which would otherwise destroy the event. Later
    // events move down one index.
    std::unique_ptr<Event> event = std::move(*at);
    items_.erase(at);
    return event;
}
