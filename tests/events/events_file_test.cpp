/*
 * Checks how a list of events is stored as 112-byte records, and that a save which fails or is
 * refused leaves the old file as it was. AnnaRecord builds one record by hand, so the layout is
 * compared with fixed bytes and not with the writer's own output, while Stored turns events into
 * text for comparing lists. Each test works in a temporary directory through one EventsFile, which
 * carries state from a read to later saves: after a read that was refused or broke off, WriteFile
 * returns 0 until another read succeeds or finds no file.
 */
#include "events/events.h"

#include "core/atomic_file.h"
#include "special_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace {

using R = Event::Recurrence;

// The stored fields of an event, for comparing lists.
std::string Stored(const Event& e) {
    // days_left and event_age are left out because the file does not hold them; both are -1 after
    // a read. The brackets make spaces at the ends of a text visible.
    return std::to_string(e.Day) + "/" + std::to_string(e.Month) + "/" + std::to_string(e.Year) +
           " " + std::to_string(e.days) + " [" + e.name + "] [" + e.type + "] d" +
           std::to_string(e.disable) + " o" + std::to_string(e.once) + " m" +
           std::to_string(e.monthly) + " y" + std::to_string(e.yearly) + " b" +
           std::to_string(e.year_blank);
}

std::vector<std::string> StoredList(const Events& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(Stored(*e));
    return out;
}

std::string AnnaRecord() {
    // Bytes not set below stay zero, which also terminates the texts: the name has 21 bytes from
    // offset 8, the type 15 bytes from offset 29.
    std::string r(112, '\0');
    const unsigned char head[] = {0x03, 0x00, 0x0C, 0x00, 0xA8, 0x07, 0x0E, 0x00};
    r.replace(0, 8, reinterpret_cast<const char*>(head), 8);
    r.replace(8, 4, "Anna");
    r.replace(29, 8, "Birthday");
    r[48] = 1; // yearly
    r[110] = 1;
    return r;
}

class EventsFileTest : public ::testing::Test {
protected:
    // The order of these members matters: cwd needs dir's path, and since members are destroyed in
    // reverse, cwd goes before dir.
    TempDir dir;
    WorkingDir cwd{dir.path()};
    EventsFile file{"events.dat"};

    // Reads through the fixture's own file object, so each call also decides whether a later
    // WriteFile on it is allowed. The list keeps a pointer to that object.
    Events Read() {
        Events list;
        list.SetFile(&file);
        file.ReadFile(&list);
        return list;
    }
};

TEST_F(EventsFileTest, WritesTheRecordByteForByte) {
    Events list;
    list.Add(MakeEvent(R::kYearly, 12, 3, 1960, 14, "Anna", "Birthday"));
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_EQ(ReadBytes("events.dat"), AnnaRecord());
}

TEST_F(EventsFileTest, ReadsTheRecordFieldByField) {
    std::string bytes = AnnaRecord();
    bytes[54] = 'J'; // the reserved bytes and the version mean nothing to a reader
    bytes[110] = 7;
    WriteBytes("events.dat", bytes);
    Events list = Read();
    EXPECT_EQ(list.file_not_found, 0);
    ASSERT_EQ(list.GetItemsInContainer(), 1);
    EXPECT_EQ(Stored(*list[0]), "12/3/1960 14 [Anna] [Birthday] d0 o0 m0 y1 b0");
    EXPECT_EQ(list[0]->days_left, -1);
    EXPECT_EQ(list[0]->event_age, -1);

    // The 'J' is gone as well as the 7: the writer fills these bytes itself and does not carry
    // over what it read.
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_EQ(ReadBytes("events.dat"), AnnaRecord()); // written back with version 1
}

TEST_F(EventsFileTest, RoundTripKeepsEventsAndOrder) {
    Events list;
    list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
    list.Add(MakeEvent(R::kOnce, 1, 3, 1995, 14, "Dentist", "Meeting"));
    list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent", "Bill"));
    // Edge values in one record: no year, negative notice days, a name byte above 127, and a type
    // of 14 characters that fills its 15-byte field with the terminator.
    list.Add(MakeEvent(R::kYearly, 15, 3, 0, -3, "Zo\xEB twenty chars ab", "Fourteen chars"));
    list[1]->disable = 1;
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_EQ(ReadBytes("events.dat").size(), 4u * 112);
    EXPECT_EQ(StoredList(Read()), StoredList(list));
}

TEST_F(EventsFileTest, MissingEmptyAndShortFiles) {
    Events missing = Read();
    EXPECT_EQ(missing.file_not_found, 1);
    EXPECT_EQ(missing.GetItemsInContainer(), 0);

    // An empty list is saved as a file of no bytes, and reading that is not the same as finding no
    // file: file_not_found stays 0.
    Events empty;
    ASSERT_EQ(file.WriteFile(&empty), 1);
    EXPECT_EQ(ReadBytes("events.dat"), "");
    Events read_empty = Read();
    EXPECT_EQ(read_empty.file_not_found, 0);
    EXPECT_EQ(read_empty.GetItemsInContainer(), 0);

    // The file is 230 bytes long; the 6 after the second record are too few for a third and are
    // ignored.
    WriteBytes("events.dat", AnnaRecord() + AnnaRecord() + std::string(6, 'z'));
    EXPECT_EQ(Read().GetItemsInContainer(), 2);
}

TEST_F(EventsFileTest, FlagsAreReadAsStored) {
    std::string r = AnnaRecord();
    r[48] = 0;
    r[46] = 2; // monthly 2 still means monthly
    r[52] = 2; // once 2 is not one-time
    r[44] = 5; // disable
    WriteBytes("events.dat", r);
    Events list = Read();
    ASSERT_EQ(list.GetItemsInContainer(), 1);
    // monthly and disable keep the number stored, while a once of 2 is read as 0, so that Kind
    // does not take the event for a one-time one.
    EXPECT_EQ(list[0]->monthly, 2);
    EXPECT_EQ(list[0]->once, 0);
    EXPECT_EQ(list[0]->disable, 5);
    EXPECT_EQ(list[0]->Kind(), R::kMonthly);
}

TEST_F(EventsFileTest, TextWithoutATerminatorIsCutToItsField) {
    std::string r = AnnaRecord();
    // Fills the name's 21 bytes to the last, leaving no terminator. Reading on would run into the
    // type, so the text must end after 20 characters, and the type likewise after 14.
    r.replace(8, 21, std::string(21, 'N'));
    r.replace(29, 15, std::string(15, 'T'));
    WriteBytes("events.dat", r);
    Events list = Read();
    ASSERT_EQ(list.GetItemsInContainer(), 1);
    EXPECT_EQ(std::string(list[0]->name), std::string(20, 'N'));
    EXPECT_EQ(std::string(list[0]->type), std::string(14, 'T'));
}

TEST_F(EventsFileTest, AModifiedEventBecomesTheLastRecord) {
    Events list;
    list.SetFile(&file);
    list.Add(MakeEvent(R::kYearly, 1, 1, 1960, 14, "First", "Birthday"));
    list.Add(MakeEvent(R::kYearly, 2, 2, 1961, 14, "Second", "Birthday"));
    // The file follows the order of the list, so taking an event out and adding it again moves its
    // record to the end.
    auto changed = list.Detach(0);
    changed->days = 3;
    list.Add(std::move(changed));
    ASSERT_EQ(list.eventsfile->WriteFile(&list), 1);
    Events back = Read();
    ASSERT_EQ(back.GetItemsInContainer(), 2);
    EXPECT_STREQ(back[1]->name, "First");
    EXPECT_EQ(back[1]->days, 3);
}

TEST_F(EventsFileTest, AFailedWriteKeepsTheOldFileWhole) {
    Events two;
    two.Add(MakeEvent(R::kYearly, 1, 1, 1960, 14, "First", "Birthday"));
    two.Add(MakeEvent(R::kYearly, 2, 2, 1961, 14, "Second", "Birthday"));
    ASSERT_EQ(file.WriteFile(&two), 1);
    const std::string before = ReadBytes("events.dat");

    Events many;
    for (int i = 0; i < 1000; ++i)
        many.Add(MakeEvent(R::kYearly, 1 + i % 28, 1 + i % 12, 1950, 14, "x", "Bill"));
    const auto write_on_a_full_disk = [&] {
        // Must come before the limit takes effect: by default the signal for passing the file size
        // limit ends the process, and WriteFile would never get to return its 0.
        IgnoreFileSizeSignal();
        LimitFileSize(4096); // the "disk" fills after 36 records
        const int result = file.WriteFile(&many);
        // Runs in the child process that EXPECT_EXIT starts, so the limit does not touch the other
        // tests. _Exit leaves at once without running destructors, and the exit code carries both
        // checks to the parent.
        std::_Exit(result == 0 && ReadBytes("events.dat") == before ? 0 : 1);
    };
    EXPECT_EXIT(write_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadBytes("events.dat"), before);
}

TEST_F(EventsFileTest, DecodesAndEncodesInMemory) {
    Events list;
    file.Decode(AnnaRecord() + AnnaRecord() + "short", &list);
    ASSERT_EQ(list.GetItemsInContainer(), 2);
    EXPECT_EQ(Stored(*list[1]), "12/3/1960 14 [Anna] [Birthday] d0 o0 m0 y1 b0");
    EXPECT_EQ(file.Encode(list), AnnaRecord() + AnnaRecord());
    Events none;
    file.Decode("", &none);
    EXPECT_EQ(none.GetItemsInContainer(), 0);
    EXPECT_EQ(file.Encode(none), "");
    EXPECT_FALSE(std::filesystem::exists("events.dat")); // memory only
}

// Each failing call of the save: WriteFile says 0 and the old file stays whole.
TEST_F(EventsFileTest, AWriteThatFailsHalfWayKeepsTheOldFile) {
    WriteBytes("events.dat", AnnaRecord());
    Events many;
    for (int i = 0; i < 100; ++i)
        many.Add(MakeEvent(R::kYearly, 1 + i % 28, 1 + i % 12, 1950, 14, "x", "Bill"));
    // Writes half of the first piece for real and fails on the next call, like a disk that fills
    // up during the save. Handed all 100 records at once, it would store 5,600 of the 11,200
    // bytes.
    struct HalfWay : FileWriter {
        ssize_t Write(int fd, const void* data, std::size_t size) override {
            // The comma sets errno first and then returns -1, as a failing system call does.
            if (done_)
                return errno = ENOSPC, -1;
            done_ = true;
            return FileWriter::Write(fd, data, size / 2);
        }
        bool done_ = false;
    } half_way;
    // Lets all the data be written and fails only the step that would put the new file in place.
    struct NoRename : FileWriter {
        int RenameAt(int, const char*, const char*, unsigned) override { return errno = EXDEV, -1; }
    } no_rename;
    struct NoFsync : FileWriter {
        int Fsync(int) override { return errno = EIO, -1; }
    } no_fsync;
    const std::pair<FileWriter*, int> cases[] = {
        {&half_way, ENOSPC}, {&no_rename, EXDEV}, {&no_fsync, EIO}};
    for (const auto& [writer, error] : cases) {
        EXPECT_EQ(file.WriteFile(&many, *writer), 0);
        EXPECT_EQ(file.write_error, error); // what the caller tells the user
        EXPECT_EQ(ReadBytes("events.dat"), AnnaRecord());
        // One entry in the directory means that only events.dat is left, with no temporary file
        // from the failed save.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A name that is there but no regular file reads as not found, at once, without reading
// without end; no later save replaces it.
TEST_F(EventsFileTest, ASpecialFileIsNotFoundAndNeverReplaced) {
    for (const SpecialFile kind : kSpecialFiles) {
        SCOPED_TRACE(NameOf(kind));
        MakeSpecialFile(kind, "events.dat");
        Events list = Read();
        EXPECT_EQ(list.file_not_found, 1);
        EXPECT_EQ(list.GetItemsInContainer(), 0);
        list.Add(MakeEvent(R::kYearly, 1, 1, 1960, 14, "New", "Birthday"));
        EXPECT_EQ(file.WriteFile(&list), 0);
        EXPECT_TRUE(file.write_refused); // refused for the read, not for the write
        // No write was tried, so there is no system error to report; write_refused is what tells
        // this case from a failed write.
        EXPECT_EQ(file.write_error, 0);
        EXPECT_EQ(file.WriteFile(&list), 0); // every later save too
        EXPECT_TRUE(IsSpecialFile(kind, "events.dat"));
        // Frees the name so that the next kind can be made under it.
        std::filesystem::remove_all("events.dat");
    }
    // Once a real file has been read, saving works again.
    Events missing = Read();
    // The name is gone now. A missing file sets file_not_found just as a special file does, but it
    // holds nothing to lose, so it lifts the refusal and the save goes through.
    EXPECT_EQ(missing.file_not_found, 1);
    EXPECT_EQ(file.WriteFile(&missing), 1);
}

TEST_F(EventsFileTest, AFileThatCannotBeReadIsNeverReplaced) {
    WriteBytes("events.dat", AnnaRecord());
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of any mode";
    ::chmod("events.dat", 0200); // writable, not readable
    Events list = Read();
    EXPECT_EQ(list.file_not_found, 1);
    EXPECT_EQ(list.GetItemsInContainer(), 0);
    // The list is empty only because the read failed; saving it would wipe out the record still in
    // the file.
    EXPECT_EQ(file.WriteFile(&list), 0);
    ::chmod("events.dat", 0600);
    EXPECT_EQ(ReadBytes("events.dat"), AnnaRecord());
}

// A file past the bound is refused whole: not read, never replaced. The real bound (a million
// records, 112 MB) is lowered here so that the case fits a test.
TEST_F(EventsFileTest, AFileLargerThanTheRecordBoundIsRefused) {
    EXPECT_EQ(file.bound.max_bytes, 112'000'000u);
    // The bound is compared in bytes, so a tail counts: 5 records and "tail" are 564 bytes, too
    // many for a bound of 5 (560) but within one of 6 (672), where the tail is then ignored. An
    // empty file fits even a bound of 0.
    const struct {
        int records;
        const char* tail;
        std::uint64_t bound;
        int read; // -1: refused
    } cases[] = {{5, "", 5, 5},  {5, "tail", 6, 5}, {5, "tail", 5, -1},
                 {5, "", 4, -1}, {0, "", 0, 0},     {9000, "", 5000, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records, bound " + std::to_string(c.bound));
        std::string bytes;
        for (int i = 0; i < c.records; ++i)
            bytes += AnnaRecord();
        bytes += c.tail;
        WriteBytes("events.dat", bytes);
        file.SetMaxRecords(c.bound);
        Events list = Read();
        if (c.read >= 0) {
            EXPECT_EQ(list.file_not_found, 0);
            EXPECT_EQ(list.GetItemsInContainer(), c.read);
            continue;
        }
        // The file is there but is reported as not found; problem gives the real reason.
        EXPECT_EQ(list.file_not_found, 1);
        EXPECT_EQ(list.GetItemsInContainer(), 0);
        EXPECT_EQ(file.problem, DataFileProblem::kTooLarge);
        list.Add(MakeEvent(R::kYearly, 1, 2, 1990, 14, "New", "Birthday"));
        EXPECT_EQ(file.WriteFile(&list), 0);
        // The refused save keeps the reason found by the read, so it can still be told after the
        // save.
        EXPECT_EQ(file.problem, DataFileProblem::kTooLarge);
        EXPECT_EQ(ReadBytes("events.dat"), bytes);
    }
}

// The file opens but its reading breaks off: what was not read would be lost by a save.
TEST_F(EventsFileTest, AReadErrorKeepsTheFileFromBeingReplaced) {
    if (!MakeFileThatFailsToRead("events.dat"))
        GTEST_SKIP() << "no file here whose reading fails";
    Events list = Read();
    // Unlike a file that cannot be opened, this one counts as found, so an empty list with
    // file_not_found at 0 does not prove that the file was empty.
    EXPECT_EQ(list.file_not_found, 0);
    EXPECT_EQ(list.GetItemsInContainer(), 0);
    EXPECT_EQ(file.WriteFile(&list), 0);
    // A save that put a new file in place would have left a regular file under this name.
    EXPECT_TRUE(std::filesystem::is_symlink("events.dat"));
}

} // namespace
