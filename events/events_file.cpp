#include "events/events_file.h"

#include "core/atomic_file.h"
#include "core/crt.h"
#include "core/le_bytes.h"
#include "core/regular_file.h"
#include "events/event.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Offsets of the fields in a record.
enum : std::size_t {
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

constexpr std::size_t kRecordsPerRead = 4096;

} // namespace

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

EventsFile::EventsFile(const char* name) {
    CopyText(filename, sizeof filename, name, sizeof filename);
}

void EventsFile::Decode(std::string_view bytes, Events* events_array) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t records = bytes.size() / EventFileStruct::kSize;
    for (std::size_t r = 0; r < records; ++r) {
        filedata.Decode(p + r * EventFileStruct::kSize);
        auto event = std::make_unique<Event>();
        event->Day = filedata.day;
        event->Month = filedata.month;
        event->Year = filedata.year;
        event->days = filedata.days;
        CopyField(event->name, filedata.name);
        CopyField(event->type, filedata.type);
        event->disable = static_cast<std::int16_t>(filedata.disable);
        event->once = filedata.once == 1 ? 1 : 0;
        event->monthly = static_cast<std::int16_t>(filedata.monthly);
        event->yearly = static_cast<std::int16_t>(filedata.yearly);
        event->year_blank = static_cast<std::int16_t>(filedata.year_blank);
        events_array->Add(std::move(event));
    }
}

std::string EventsFile::Encode(const Events& events_array) {
    std::string content(static_cast<std::size_t>(events_array.GetItemsInContainer()) *
                            EventFileStruct::kSize,
                        '\0');
    auto* out = reinterpret_cast<unsigned char*>(content.data());
    for (const auto& event : events_array) {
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

void EventsFile::ReadFile(Events* events_array) {
    RegularFileReader file(filename);
    if (!file.IsOpen()) {
        // A directory or an unreadable file is not found either, but it holds something that
        // a save must not replace.
        events_array->file_not_found = 1;
        write_refused = file.Result() != FileOpenResult::kMissing;
        return;
    }
    events_array->file_not_found = 0;
    write_refused = false;
    const std::uint64_t in_file = std::min(file.Size() / EventFileStruct::kSize, max_records);
    events_array->Reserve(static_cast<std::size_t>(events_array->GetItemsInContainer()) +
                          static_cast<std::size_t>(in_file));
    const std::unique_ptr<unsigned char[]> chunk(
        new unsigned char[kRecordsPerRead * EventFileStruct::kSize]);
    for (std::uint64_t left = max_records; left > 0;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kRecordsPerRead));
        const std::size_t got = file.Read(chunk.get(), want * EventFileStruct::kSize);
        Decode({reinterpret_cast<const char*>(chunk.get()), got}, events_array);
        if (got < want * EventFileStruct::kSize)
            break;
        left -= want;
    }
    // Records after a read error would be lost by the next save.
    if (file.Failed())
        write_refused = true;
}

int EventsFile::WriteFile(Events* events_array) {
    return WriteFile(events_array, PosixFileWriter());
}

int EventsFile::WriteFile(Events* events_array, FileWriter& writer) {
    write_error = 0;
    if (write_refused)
        return 0;
    errno = 0;
    if (ReplaceFileAtomically(filename, Encode(*events_array), writer))
        return 1;
    write_error = errno;
    return 0;
}
