/*
 * Converts the event list to and from its file form, a run of 112-byte records without header or
 * count. EventFileStruct maps one record's bytes to fields, and EventsFile moves those fields into
 * and out of Event objects. Saving and reloading go through DataFile, which sees the list only as
 * an EventsFormat that can encode, compare, replace and merge it. Comparing and merging work on
 * normalized bytes, as Encode would write them. Encode uses the member filedata as scratch space,
 * so one EventsFile cannot encode from two threads at once.
 */
#include "events/events_file.h"

#include "core/atomic_file.h"
#include "core/crt.h"
#include "core/le_bytes.h"
#include "core/regular_file.h"
#include "events/event.h"
#include "events/events_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Offsets of the fields in a record.
enum : std::size_t {
    // The fields are packed without padding, and the type starts at the odd offset 29 (8 + 21).
    // They are therefore read and written by offset, not by laying a struct over the bytes.
    kMonth = 0,
    kDay = 2,
    kYear = 4,
    kDays = 6,
    kName = 8,
    kType = 29,
    kDisable = 44,
    kMonthly = 46,
    kYearly = 48,
    kYearBlank = 50,
    kOnce = 52,
    kBuffer = 54,
    kVersion = 110,
};

// Each field ends where the next begins, and the last at the record's end.
static_assert(kName + sizeof EventFileStruct::name == kType);
static_assert(kType + sizeof EventFileStruct::type == kDisable);
static_assert(kBuffer + sizeof EventFileStruct::buffer == kVersion);
static_assert(kVersion + 2 == EventFileStruct::kSize);
static_assert(kDisable + 2 == kMonthly && kMonthly + 2 == kYearly && kYearly + 2 == kYearBlank &&
              kYearBlank + 2 == kOnce && kOnce + 2 == kBuffer);
static_assert(kMonth + 2 == kDay && kDay + 2 == kYear && kYear + 2 == kDays && kDays + 2 == kName);

} // namespace

// The caller guarantees kSize readable bytes at p; there is no check here, nor of the values.
void EventFileStruct::Decode(const unsigned char* p) {
    month = GetU16(p + kMonth);
    day = GetU16(p + kDay);
    year = GetU16(p + kYear);
    days = GetS16(p + kDays);
    CopyField(name, reinterpret_cast<const char*>(p + kName));
    CopyField(type, reinterpret_cast<const char*>(p + kType));
    disable = GetU16(p + kDisable);
    monthly = GetU16(p + kMonthly);
    yearly = GetU16(p + kYearly);
    year_blank = GetU16(p + kYearBlank);
    once = GetU16(p + kOnce);
    std::memcpy(buffer, p + kBuffer, sizeof buffer);
    version = GetS16(p + kVersion);
}

void EventFileStruct::Encode(unsigned char* p) const {
    // Clears what lies behind a short text's terminator, so that equal fields give equal bytes, as
    // ChangedSince needs.
    std::memset(p, 0, kSize);
    PutU16(p + kMonth, month);
    PutU16(p + kDay, day);
    PutU16(p + kYear, year);
    PutS16(p + kDays, days);
    CopyText(reinterpret_cast<char*>(p + kName), sizeof name, name, sizeof name);
    CopyText(reinterpret_cast<char*>(p + kType), sizeof type, type, sizeof type);
    PutU16(p + kDisable, disable);
    PutU16(p + kMonthly, monthly);
    PutU16(p + kYearly, yearly);
    PutU16(p + kYearBlank, year_blank);
    PutU16(p + kOnce, once);
    std::memcpy(p + kBuffer, buffer, sizeof buffer);
    PutS16(p + kVersion, version);
}

EventsFile::EventsFile(const char* name)
    : DataFile(name, {kMaxRecords * EventFileStruct::kSize, true}) {
    CopyText(filename, sizeof filename, name, sizeof filename);
}

// The bound is held in bytes: 1000 records allow 112000. ReadOther obeys it too.
void EventsFile::SetMaxRecords(std::uint64_t records) {
    bound.max_bytes = records * EventFileStruct::kSize;
}

void EventsFile::DecodeRecord(const unsigned char* record, Event* event) {
    EventFileStruct data;
    data.Decode(record);
    event->Day = data.day;
    event->Month = data.month;
    event->Year = data.year;
    event->days = data.days;
    CopyField(event->name, data.name);
    CopyField(event->type, data.type);
    event->disable = static_cast<std::int16_t>(data.disable);
    // Only exactly 1 counts as set, the value DeleteOld tests for. A stored 5 becomes 0, and Kind
    // then goes by the monthly and yearly flags. The record's buffer and version are not carried
    // into the event.
    event->once = data.once == 1 ? 1 : 0;
    event->monthly = static_cast<std::int16_t>(data.monthly);
    event->yearly = static_cast<std::int16_t>(data.yearly);
    event->year_blank = static_cast<std::int16_t>(data.year_blank);
}

// Appends to the list without emptying it. An incomplete record at the end is ignored: 300 bytes
// give two events, and the last 76 bytes are dropped.
void EventsFile::Decode(std::string_view bytes, Events* events_array) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t records = bytes.size() / EventFileStruct::kSize;
    for (std::size_t r = 0; r < records; ++r) {
        auto event = std::make_unique<Event>();
        DecodeRecord(p + r * EventFileStruct::kSize, event.get());
        events_array->Add(std::move(event));
    }
}

std::string EventsFile::Encode(const Events& events_array) {
    // Sized in full beforehand, so that out stays valid through the loop.
    std::string content(static_cast<std::size_t>(events_array.GetItemsInContainer()) *
                            EventFileStruct::kSize,
                        '\0');
    auto* out = reinterpret_cast<unsigned char*>(content.data());
    for (const auto& event : events_array) {
        // An event has no counterpart for the record's buffer, so each record starts from the
        // struct's defaults.
        filedata = EventFileStruct{};
        filedata.month = event->Month;
        filedata.day = event->Day;
        filedata.year = event->Year;
        filedata.days = event->days;
        CopyText(filedata.name, TextOf(event->name));
        CopyText(filedata.type, TextOf(event->type));
        filedata.disable = static_cast<std::uint16_t>(event->disable);
        filedata.once = static_cast<std::uint16_t>(event->once);
        filedata.monthly = static_cast<std::uint16_t>(event->monthly);
        filedata.yearly = static_cast<std::uint16_t>(event->yearly);
        filedata.year_blank = static_cast<std::uint16_t>(event->year_blank);
        filedata.version = 1;
        filedata.Encode(out);
        out += EventFileStruct::kSize;
    }
    return content;
}

namespace {

// The event list as the protocol sees it.
class EventsFormat : public DataFileFormat {
public:
    EventsFormat(EventsFile* file, Events* events) : file_(file), events_(events) {}
    std::string Encode() override { return file_->Encode(*events_); }
    bool ChangedSince(std::string_view base) override {
        const std::string mine = Encode();
        // Bytes that differ need not mean a change by the user: a base record with once 5 is
        // encoded from the list as 0. Only a difference from the normalized base counts, and the
        // direct comparison first spares decoding it.
        return mine != base && mine != file_->Normalize(base);
    }
    void Take(std::string_view bytes) override {
        // Decode appends, so the old events must go first. This destroys them: Event pointers held
        // elsewhere are dead afterwards, and the new events have list_item -1 until a list is
        // filled again.
        events_->Flush();
        file_->Decode(bytes, events_);
    }
    void Merge(std::string_view base, std::string_view theirs) override {
        // All three sides are brought to the same form, so that a record does not look edited
        // merely because its bytes were written differently.
        const std::string merged =
            MergeEventRecords(file_->Normalize(base), Encode(), file_->Normalize(theirs));
        Take(merged);
    }

private:
    EventsFile* file_;
    Events* events_;
};

} // namespace

// A round trip through a temporary list drops what events do not keep: an incomplete last record,
// the buffer's content and the stored version, which becomes 1.
std::string EventsFile::Normalize(std::string_view bytes) {
    Events records;
    Decode(bytes, &records);
    return Encode(records);
}

// On false, *records is left as it was; a file longer than the bound is refused, not cut short.
bool EventsFile::ReadOther(const char* other_path, std::string* records) {
    const FileBytes other = ReadRegularFile(other_path, static_cast<std::size_t>(bound.max_bytes));
    if (other.result != FileOpenResult::kOpened || other.failed || other.longer)
        return false;
    *records = Normalize(other.bytes);
    return true;
}

// Adds to what the list already holds. On failure the list stays as it is and only file_not_found
// tells of it.
void EventsFile::ReadFile(Events* events_array) {
    std::string bytes;
    if (!Read(&bytes)) {
        events_array->file_not_found = 1;
        return;
    }
    events_array->file_not_found = 0;
    events_array->Reserve(static_cast<std::size_t>(events_array->GetItemsInContainer()) +
                          bytes.size() / EventFileStruct::kSize);
    Decode(bytes, events_array);
}

// On false, file_not_found keeps its earlier value.
bool EventsFile::Reload(Events* events_array) {
    EventsFormat format(this, events_array);
    if (!DataFile::Reload(format))
        return false;
    events_array->file_not_found = 0;
    return true;
}

int EventsFile::WriteFile(Events* events_array) {
    return WriteFile(events_array, PosixFileWriter());
}

// Returns 1 or 0. The format passed to Save is able to replace the list's events, so do not rely
// on Event pointers taken before the call.
int EventsFile::WriteFile(Events* events_array, FileWriter& writer) {
    EventsFormat format(this, events_array);
    return Save(format, writer) ? 1 : 0;
}
