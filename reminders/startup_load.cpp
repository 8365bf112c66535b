/*
 * Loads events, holidays and settings into one StartupData, marks what is due in them, and can
 * stream an events file record by record without building an Events list. ComputeDueItems works on
 * lists that are loaded already. StreamEventsFile stands apart from that path: it opens the file
 * itself, carries partial records from one read to the next and returns its failures as a
 * DataFileProblem.
 */
#include "reminders/startup_load.h"

#include "events/events.h"
#include "holidays/holidays.h"

#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// These are defaulted here, not in the header, because unique_ptr must see the complete classes to
// delete them and the header only declares them.
StartupData::StartupData() = default;
StartupData::~StartupData() = default;
StartupData::StartupData(StartupData&&) noexcept = default;
StartupData& StartupData::operator=(StartupData&&) noexcept = default;

StartupData LoadStartupData() {
    StartupData data;
    data.eventsfile = std::make_unique<EventsFile>("events.dat");
    data.events = std::make_unique<Events>();
    // The file object is on the heap, so this raw pointer still holds good after data is moved to
    // the caller.
    data.events->SetFile(data.eventsfile.get());
    data.eventsfile->ReadFile(data.events.get());
    data.H = std::make_unique<HolidayClass>();
    Read_ini(&data.ConfigData);
    return data;
}

void ComputeDueItems(Events* events, HolidayClass* H, int showall) {
    CheckDates(events, showall);
    H->CheckDates(showall);
}

DataFileProblem StreamEventsFile(const char* path, std::uint64_t max_records,
                                 const std::function<void(Event*)>& take) {
    SaveTarget target;
    if (!FindSaveTarget(path, &target)) {
        if (target.link_refused)
            return DataFileProblem::kLinkRefused;
        return errno == ENOENT || errno == ENOTDIR ? DataFileProblem::kNone
                                                   : DataFileProblem::kUnreadable;
    }
    // O_NONBLOCK keeps the open of a FIFO with no writer from hanging; the S_ISREG test below then
    // turns it away. O_NOFOLLOW makes a link fail with ELOOP.
    const UniqueFd fd(::openat(target.dir.Get(), target.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsOpen())
        return errno == ENOENT                    ? DataFileProblem::kNone
               : errno == ELOOP || errno == ENXIO ? DataFileProblem::kNotRegular
                                                  : DataFileProblem::kUnreadable;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return DataFileProblem::kUnreadable;
    if (!S_ISREG(st.st_mode))
        return DataFileProblem::kNotRegular;
    const std::uint64_t max_bytes = max_records * EventFileStruct::kSize;
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return DataFileProblem::kTooLarge;

    // A block of records; the file may grow while it is read, and reading stops at the
    // bound all the same.
    constexpr std::size_t kBlockRecords = 4096;
    std::vector<unsigned char> block(kBlockRecords * EventFileStruct::kSize);
    std::uint64_t total = 0;
    std::size_t held = 0; // bytes in the block not yet taken
    for (;;) {
        const ssize_t n = ::read(fd.Get(), block.data() + held, block.size() - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return DataFileProblem::kUnreadable;
        if (n == 0)
            break;
        held += static_cast<std::size_t>(n);
        const std::size_t records = held / EventFileStruct::kSize;
        for (std::size_t r = 0; r < records && total < max_records; ++r, ++total) {
            Event event;
            EventsFile::DecodeRecord(block.data() + r * EventFileStruct::kSize, &event);
            take(&event);
        }
        if (total >= max_records)
            break;
        const std::size_t used = records * EventFileStruct::kSize;
        // A read may end inside a record: with two and a half records held, two are taken and the
        // half moves to the front, where the next read completes it. A piece still held at the end
        // of the file is dropped.
        std::copy(block.begin() + static_cast<std::ptrdiff_t>(used),
                  block.begin() + static_cast<std::ptrdiff_t>(held), block.begin());
        held -= used;
    }
    return DataFileProblem::kNone;
}
