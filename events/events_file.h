#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Events;
class FileWriter;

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

// Reads events.dat into the event list and writes the list back over it.
class EventsFile {
public:
    // No real list comes near it; a file past it is read as if it ended there.
    static constexpr std::uint64_t kMaxRecords = 100'000'000;

    explicit EventsFile(const char* name);

    // Appends every whole record of the file to the list; sets file_not_found. A name that
    // is there but is no regular file or cannot be read counts as not found, and the file is
    // then never replaced (write_refused).
    void ReadFile(Events* events_array);
    // Replaces the file with the list. 1 on success; 0 leaves the old file as it was, with
    // write_error saying why.
    int WriteFile(Events* events_array);
    int WriteFile(Events* events_array, FileWriter& writer);

    // The same on memory: appends every whole record of bytes to the list (a short piece at
    // the end is dropped), and the file's content for the list.
    void Decode(std::string_view bytes, Events* events_array);
    std::string Encode(const Events& events_array);

    EventFileStruct filedata;
    char filename[40] = {};
    // Not stored: the file was there but could not be read, so saving it would lose it.
    bool write_refused = false;
    // Not stored: the errno of the last failed write; 0 after a success, after a refusal
    // (write_refused) and when the system gave no reason.
    int write_error = 0;
    // Not stored: where reading stops; only tests lower it.
    std::uint64_t max_records = kMaxRecords;
};
