#include "events/events_file.h"

#include "events/event.h"
#include "platform/atomic_file.h"
#include "platform/crt.h"
#include "platform/le_bytes.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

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

void EventsFile::ReadFile(Events* events_array) {
    std::FILE* file = std::fopen(filename, "rb");
    if (!file) {
        events_array->file_not_found = 1;
        return;
    }
    events_array->file_not_found = 0;
    struct stat st {};
    if (::fstat(::fileno(file), &st) == 0 && st.st_size > 0)
        events_array->Reserve(static_cast<std::size_t>(events_array->GetItemsInContainer()) +
                              static_cast<std::size_t>(st.st_size) / EventFileStruct::kSize);
    const std::unique_ptr<unsigned char[]> chunk(
        new unsigned char[kRecordsPerRead * EventFileStruct::kSize]);
    for (;;) {
        const std::size_t records =
            std::fread(chunk.get(), EventFileStruct::kSize, kRecordsPerRead, file);
        for (std::size_t r = 0; r < records; ++r) {
            filedata.Decode(chunk.get() + r * EventFileStruct::kSize);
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
        if (records < kRecordsPerRead)
            break;
    }
    std::fclose(file);
}

int EventsFile::WriteFile(Events* events_array) {
    std::string content(static_cast<std::size_t>(events_array->GetItemsInContainer()) *
                            EventFileStruct::kSize,
                        '\0');
    auto* out = reinterpret_cast<unsigned char*>(content.data());
    for (const auto& event : *events_array) {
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
    return ReplaceFileAtomically(filename, content) ? 1 : 0;
}
