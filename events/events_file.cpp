/*
 * Loads and saves the event list as fixed-size records, merging in what was changed in the file
 * since it was last read. ReadFile keeps the bytes it saw in last_read; Reload and WriteFile read
 * the file again, compare it with them and, if it differs, merge the old content, the list and the
 * new content. A merge destroys and rebuilds the events, so Event pointers held elsewhere are
 * invalid after it. write_refused blocks saving after a bad read until a Reload succeeds in
 * replacing the list.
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
    // These offsets are the file format; changing one makes existing files read wrongly. Each
    // follows from the field before: the name takes 21 bytes from 8, so the type starts at 29, and
    // its 15 bytes end at 44.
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
    // Clears what the shorter texts leave unwritten, so equal events give equal bytes; Reload
    // compares encoded lists bytewise.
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
    // The division drops an incomplete record at the end. Events are appended, so a caller
    // replacing the list flushes it first.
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
        // Any value but 1 counts as not set, and the monthly and yearly flags then decide the
        // recurrence.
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
        // Starts afresh for each event so that nothing carries over from the record before. Event
        // has no place for the record's buffer or version, so what a file held there is not kept
        // by a load and save.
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

// The outcome of one read. After a read error the bytes hold only what came before it, so callers
// test failed as well as result.
struct ReadNow {
    FileOpenResult result = FileOpenResult::kMissing;
    bool failed = false;
    FileSnapshot file;
};

// The file's whole records, max_records at most, and what a short piece after them holds.
ReadNow ReadRecordBytes(const char* filename, std::uint64_t max_records) {
    ReadNow now;
    RegularFileReader file(filename);
    now.result = file.Result();
    if (!file.IsOpen())
        return now;
    now.file = FileSnapshot(file.Identity(), {});
    const std::uint64_t in_file = std::min(file.Size() / EventFileStruct::kSize, max_records);
    // The extra record leaves room for an incomplete piece at the end. The size only guides this
    // reservation; the loop reads until a short read or the limit.
    now.file.bytes.reserve(static_cast<std::size_t>(in_file) * EventFileStruct::kSize +
                           EventFileStruct::kSize);
    std::string chunk(kRecordsPerRead * EventFileStruct::kSize, '\0');
    for (std::uint64_t left = max_records; left > 0;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kRecordsPerRead));
        const std::size_t got = file.Read(chunk.data(), want * EventFileStruct::kSize);
        now.file.bytes.append(chunk, 0, got);
        // A short read is the end or an error, which Failed tells apart below. With 10000 records
        // the third read brings 1808 and stops; with exactly 8192 it brings nothing and stops.
        if (got < want * EventFileStruct::kSize)
            break;
        left -= want;
    }
    now.failed = file.Failed();
    return now;
}

} // namespace

// Brings file bytes into the form Encode gives the list, so that a merge does not take an ignored
// tail, an odd once value or another version number for a change.
std::string EventsFile::Normalize(std::string_view bytes) {
    Events records;
    Decode(bytes, &records);
    return Encode(records);
}

// Leaves records untouched on failure, and last_read in either case.
bool EventsFile::ReadOther(const char* path, std::string* records) {
    const ReadNow now = ReadRecordBytes(path, max_records);
    if (now.result != FileOpenResult::kOpened || now.failed)
        return false;
    *records = Normalize(now.file.bytes);
    return true;
}

void EventsFile::ReadFile(Events* events_array) {
    ReadNow now = ReadRecordBytes(filename, max_records);
    if (now.result != FileOpenResult::kOpened) {
        // A directory or an unreadable file is not found either, but it holds something that
        // a save must not replace.
        events_array->file_not_found = 1;
        // A missing file leaves saving allowed, so the first save can create it.
        write_refused = now.result != FileOpenResult::kMissing;
        last_read = FileSnapshot::Missing();
        return;
    }
    events_array->file_not_found = 0;
    events_array->Reserve(static_cast<std::size_t>(events_array->GetItemsInContainer()) +
                          now.file.bytes.size() / EventFileStruct::kSize);
    Decode(now.file.bytes, events_array);
    // Records after a read error would be lost by the next save.
    write_refused = now.failed;
    // Moved only after Decode has used the bytes. They are kept raw because later reads are
    // compared with them as they stand.
    last_read = std::move(now.file);
}

// True means the list was rebuilt. A missing file, a read error or unchanged content gives false
// and leaves the list alone.
bool EventsFile::Reload(Events* events_array) {
    merged_elsewhere = false;
    ReadNow now = ReadRecordBytes(filename, max_records);
    if (now.result != FileOpenResult::kOpened || now.failed)
        return false;
    if (!last_read.ContentDiffers(now.file.identity, now.file.bytes)) {
        // The content is the same but the file may have been rewritten, so its new identity is
        // remembered.
        last_read.identity = now.file.identity;
        return false;
    }
    const std::string base = Normalize(last_read.bytes);
    // Must be encoded before the Flush below destroys the events.
    const std::string mine = Encode(*events_array);
    const std::string merged = MergeEventRecords(base, mine, Normalize(now.file.bytes));
    // Without changes of its own since the last read or save, the list has nothing to merge.
    merged_elsewhere = mine != base;
    events_array->Flush();
    Decode(merged, events_array);
    events_array->file_not_found = 0;
    write_refused = false;
    // Holds the file's content, not the merged one, so changes still unsaved here keep counting as
    // changes in the next merge.
    last_read = std::move(now.file);
    return true;
}

int EventsFile::WriteFile(Events* events_array) {
    return WriteFile(events_array, PosixFileWriter());
}

// Returns 1 once the file is replaced, else 0. A save blocked by write_refused leaves write_error
// at 0.
int EventsFile::WriteFile(Events* events_array, FileWriter& writer) {
    write_error = 0;
    merged_elsewhere = false;
    if (write_refused)
        return 0;
    ReadNow now = ReadRecordBytes(filename, max_records);
    // What it holds now cannot be merged, so it is not replaced (the replacement itself
    // refuses what is no regular file, and says why).
    if (now.result == FileOpenResult::kUnreadable || now.failed) {
        write_error = EACCES;
        return 0;
    }
    std::string content = Encode(*events_array);
    // If the file has gone, there is nothing to merge and the list is written as it is.
    if (now.result == FileOpenResult::kOpened &&
        last_read.ContentDiffers(now.file.identity, now.file.bytes)) {
        content = MergeEventRecords(Normalize(last_read.bytes), content, Normalize(now.file.bytes));
        events_array->Flush();
        // Rebuilt from the very bytes about to be written, so the list and the file agree after
        // the save.
        Decode(content, events_array);
        merged_elsewhere = true;
        // The list holds the file's changes now, even should the write fail.
        last_read = std::move(now.file);
    }
    // Cleared so that a failure which sets no errno does not report an older one.
    errno = 0;
    if (ReplaceFileAtomically(filename, content, writer)) {
        // The replacement is a new file with a new identity; without this update the next save
        // would compare against the old one.
        last_read = FileSnapshot(IdentifyFile(filename), std::move(content));
        return 1;
    }
    write_error = errno;
    return 0;
}
