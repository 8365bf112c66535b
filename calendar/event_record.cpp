/*
 * Gets an event's stored bytes by encoding a list holding only a copy of it, then blanks the
 * enabled flag to make a key.
 */
#include "calendar/event_record.h"

#include "events/event.h"
#include "events/events_file.h"

#include <cstring>
#include <memory>

std::string RecordOf(const Event& e) {
    Events one;
    auto copy = std::make_unique<Event>();
    TakeStoredFields(e, copy.get());
    // TakeStoredFields leaves this flag out, so without this line the record would lose it.
    copy->disable = e.disable;
    one.Add(std::move(copy));
    return EventsFile("").Encode(one);
}

std::string RecordKey(const Event& e) {
    return RecordKey(RecordOf(e));
}

std::string RecordKey(std::string_view record) {
    std::string key(record);
    // The flag fills bytes 44 and 45; a record under 46 bytes is returned unchanged.
    if (key.size() >= kRecordDisableAt + 2)
        key[kRecordDisableAt] = key[kRecordDisableAt + 1] = '\0';
    return key;
}

void TakeStoredFields(const Event& from, Event* to) {
    to->Day = from.Day;
    to->Month = from.Month;
    to->Year = from.Year;
    to->days = from.days;
    std::memcpy(to->type, from.type, sizeof to->type);
    std::memcpy(to->name, from.name, sizeof to->name);
    to->once = from.once;
    to->monthly = from.monthly;
    to->yearly = from.yearly;
    to->year_blank = from.year_blank;
}
