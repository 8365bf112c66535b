#pragma once

#include "core/data_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Event;
class Events;

// One record of events.dat: 112 bytes, little-endian, no gaps.
struct EventFileStruct {
    static constexpr std::size_t kSize = 112;

    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t year = 0;
    std::int16_t days = 0;
    char name[21] = {};
    char type[15] = {};
    std::uint16_t disable = 0;
    std::uint16_t monthly = 0;
    std::uint16_t yearly = 0;
    std::uint16_t year_blank = 0;
    std::uint16_t once = 0;
    char buffer[56] = {};
    std::int16_t version = 1;

    void Decode(const unsigned char* bytes);
    void Encode(unsigned char* bytes) const;
};

// Reads events.dat into the event list and writes the list back over it, through the one
// save protocol (DataFile): its bookkeeping (last_read, write_refused, write_error, problem,
// merged_elsewhere) is the file's.
class EventsFile : public DataFile {
public:
    // No real list comes near it (112 MB); a larger file is refused, never read or replaced.
    static constexpr std::uint64_t kMaxRecords = 1'000'000;

    explicit EventsFile(const char* name);

    // Appends every whole record of the file to the list; sets file_not_found. A name that
    // is there but is no regular file, is larger than max_records or cannot be read counts
    // as not found, and the file is then never replaced (write_refused, problem).
    void ReadFile(Events* events_array);
    // Replaces the file with the list. 1 on success; 0 leaves the old file as it was, with
    // write_error and problem saying why. When the file is no longer the one last read or
    // written here (another program replaced or rewrote it), the list is first merged with
    // it (see events_merge.h: base as last read, mine the list, theirs the file now), the
    // list then holds the result, and merged_elsewhere is set.
    int WriteFile(Events* events_array);
    int WriteFile(Events* events_array, FileWriter& writer);

    // Takes in a change made to the file by another program: when the file's content is no
    // longer the one last read or written here, the list becomes the file's (merged with the
    // list when the list holds a change not yet saved) and true is returned. A file gone or
    // that cannot be read leaves the list as it is.
    bool Reload(Events* events_array);

    // The same on memory: appends every whole record of bytes to the list (a short piece at
    // the end is dropped), and the file's content for the list.
    void Decode(std::string_view bytes, Events* events_array);
    // One record (EventFileStruct::kSize bytes) as the event it stores: the one decoder of
    // the list's reads and of readers that go through the file a block at a time.
    static void DecodeRecord(const unsigned char* record, Event* event);
    std::string Encode(const Events& events_array);
    // Records as this program writes them: equal events give equal bytes whatever the file
    // held in the bytes it does not keep.
    std::string Normalize(std::string_view bytes);
    // The records of another events file at other_path (a name of any length, such as a sync
    // program's copy), normalized; false when it cannot be read whole.
    bool ReadOther(const char* other_path, std::string* records);
    // Where reading stops (a larger file is refused); only tests lower it.
    void SetMaxRecords(std::uint64_t records);

    EventFileStruct filedata;
    char filename[40] = {};
};
