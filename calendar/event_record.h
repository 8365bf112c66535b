#pragma once

// An event as the record of events.dat that stores it: what the calendar folder's items and
// an import by UID stand for.

#include <cstddef>
#include <string>
#include <string_view>

class Event;

// Where the enabled flag lies in a record (EventFileStruct).
inline constexpr std::size_t kRecordDisableAt = 44;

// The record (112 bytes) that stores e, as events.dat's save writes it.
std::string RecordOf(const Event& e);
// The same with the enabled flag cleared: an item stands for its event whether or not the
// event is switched off.
std::string RecordKey(const Event& e);
std::string RecordKey(std::string_view record);

// to takes the fields that from's record stores, except the enabled flag (the user's choice
// here); what the list works out from them is left to the next check of the dates.
void TakeStoredFields(const Event& from, Event* to);
