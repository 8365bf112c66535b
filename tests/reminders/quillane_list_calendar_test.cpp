// quillane-list --ics and --import: the calendar exchange from a terminal.

#include "events/events.h"

#include "run_program.h"
#include "special_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// Three cards give four candidate events, as Bob's has a birthday and an anniversary. Anna's
// matches the event that SetUp saves, so an import counts 3 new and 1 already there. The dates
// come in three spellings: without a year (--0318), with dashes and without dashes.
constexpr char kCards[] = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Carla\r\nBDAY:--0318\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nBDAY:1960-03-20\r\n"
                          "END:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\nBDAY:19710704\r\n"
                          "ANNIVERSARY:2001-09-01\r\nEND:VCARD\r\n";

// The data directory holds nothing but an events.dat of two records, and the cards lie outside it,
// so that a file the program leaves behind shows up in DataNames.
class QuillaneListCalendarTest : public ::testing::Test {
protected:
    OwnXdgDirs own_dirs; // --import --write also writes the calendar folder quillane.conf names
    TempDir dir;

    void SetUp() override {
        fs::create_directory(dir.File("data"));
        Events list;
        // The day stands before the month: 20, 3, 1960 is 03/20/1960. The monthly rent has only a
        // day, 29, with month and year 0.
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent", "Bill"));
        // The file is named without a path, so the working directory has to be the data directory
        // before anything is written.
        WorkingDir cwd(dir.File("data"));
        EventsFile file("events.dat");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its two records.
        ASSERT_EQ(file.WriteFile(&list), 1);
        WriteBytes(dir.File("cards.vcf"), kCards);
    }

    ProgramResult List(std::vector<std::string> args) {
        // The vector is taken by value: the --dir pair goes in front of this copy, and the
        // caller's arguments stay as they were.
        args.insert(args.begin(), {"--dir", dir.File("data")});
        return RunProgram(QUILLANE_LIST_EXE, args);
    }

    std::vector<std::string> DataNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.File("data")))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no particular order; sorted, they can be
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(QuillaneListCalendarTest, IcsPrintsTheCalendarAndWritesNothing) {
    const std::string before = ReadBytes(dir.File("data/events.dat"));
    const ProgramResult run = List({"--ics", "--date", "1995-03-15", "--years", "3"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("BEGIN:VCALENDAR\r\n"));
    EXPECT_TRUE(run.out.ends_with("END:VCALENDAR\r\n"));
    // A stamp and a start that do not move with the day.
    EXPECT_NE(run.out.find("DTSTAMP:20000101T000000Z\r\n"), std::string::npos);
    // Searching for both lines as one text also checks that the category directly follows Anna's
    // summary.
    EXPECT_NE(run.out.find("SUMMARY:Anna\r\nCATEGORIES:Birthday\r\n"), std::string::npos);
    EXPECT_NE(run.out.find("DTSTART;VALUE=DATE:20000129\r\n"), std::string::npos); // rent
    EXPECT_NE(run.out.find("RRULE:FREQ=MONTHLY;BYMONTHDAY=29\r\n"), std::string::npos);
    // The same data on the same day give the same file.
    EXPECT_EQ(List({"--ics", "--date", "1995-03-15", "--years", "3"}).out, run.out);
    // Equal bytes show that the events were not rewritten with other content; the list of names
    // shows that no further file was made beside them.
    EXPECT_EQ(ReadBytes(dir.File("data/events.dat")), before);
    EXPECT_EQ(DataNames(), std::vector<std::string>{"events.dat"});
}

// The three runs build on each other: the first must leave the file alone, the second adds to it,
// and the third finds what the second wrote.
TEST_F(QuillaneListCalendarTest, ImportShowsWhatItWouldAddAndWriteAddsItOnce) {
    const std::string before = ReadBytes(dir.File("data/events.dat"));
    const ProgramResult dry = List({"--import", dir.File("cards.vcf")});
    EXPECT_EQ(dry.status, 0);
    // The lines follow the order of the cards. Carla has no year, so dashes stand in its place,
    // and Bob's single card gives two lines. Anna is only counted, as she is already in the file.
    EXPECT_EQ(dry.out, "3 new events, 1 already there, 0 skipped.\n"
                       "add\t03/18/----\tyearly\tBirthday\tCarla\n"
                       "add\t07/04/1971\tyearly\tBirthday\tBob\n"
                       "add\t09/01/2001\tyearly\tAniversary\tBob\n");
    EXPECT_EQ(ReadBytes(dir.File("data/events.dat")), before);

    const ProgramResult write = List({"--import", dir.File("cards.vcf"), "--write"});
    EXPECT_EQ(write.status, 0);
    EXPECT_NE(write.out.find("3 events added to events.dat\n"), std::string::npos);
    const std::string after = ReadBytes(dir.File("data/events.dat"));
    // Records are 112 bytes long: two from SetUp and three new ones make 560.
    ASSERT_EQ(after.size(), 5u * 112);
    // The old records stay byte for byte; the new ones follow.
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(DataNames(), std::vector<std::string>{"events.dat"});

    const ProgramResult again = List({"--import", dir.File("cards.vcf"), "--write"});
    EXPECT_EQ(again.status, 0);
    // The four are Anna and the three events just written. The whole output is compared, so a line
    // saying that something was added would fail here too.
    EXPECT_EQ(again.out, "0 new events, 4 already there, 0 skipped.\n");
    EXPECT_EQ(ReadBytes(dir.File("data/events.dat")), after);
}

// The summary counts the skipped by reason and lists no new event of its own: each has its
// line for scripts, however many there are.
TEST_F(QuillaneListCalendarTest, ImportCountsTheSkippedByReasonAndGivesEveryNewEventALine) {
    std::string cards, adds;
    // Each round makes one card with a birthday and one without. That gives 15 new events and 15
    // skipped cards, and the long name after the loop is the sixteenth new event.
    for (int i = 1; i <= 15; ++i) {
        // A pair of cards takes 117 characters and the closing null, so 128 is enough. A longer
        // text would be cut by snprintf without an error, so the sizes have to grow with the
        // format.
        char card[128], add[64];
        std::snprintf(
            card, sizeof card,
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Friend %02d\r\nBDAY:--04%02d\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Dateless %02d\r\nEND:VCARD\r\n",
            i, i, i);
        std::snprintf(add, sizeof add, "add\t04/%02d/----\tyearly\tBirthday\tFriend %02d\n", i, i);
        cards += card;
        adds += add;
    }
    // The literal is broken after some escapes because \x takes in every hex digit that follows:
    // without the break, the b of "blewska" would become part of \xB3.
    cards += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Zo\xC3\xAB Wr\xC3\xB3"
             "blewska-\xC5\x81"
             "ab\xC4\x99"
             "dz\r\n"
             "BDAY:1990-05-06\r\nEND:VCARD\r\n";
    // The name has 21 characters. Two letters are respelled as L and e, while the other accented
    // ones stay, and the cut to 20 drops the final z.
    adds += "add\t05/06/1990\tyearly\tBirthday\tZo\xC3\xAB Wr\xC3\xB3"
            "blewska-Labed\n";
    WriteBytes(dir.File("many.vcf"), cards);
    const ProgramResult run = List({"--import", dir.File("many.vcf")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The changed name has a line of its own, the fifteen skipped cards share one, and the add
    // lines come last.
    EXPECT_EQ(run.out, "16 new events, 0 already there, 15 skipped.\n"
                       "Changed \"Zo\xC3\xAB Wr\xC3\xB3"
                       "blewska-\xC5\x81"
                       "ab\xC4\x99"
                       "dz\": "
                       "name respelled for the file's characters and cut to 20: "
                       "Zo\xC3\xAB Wr\xC3\xB3"
                       "blewska-Labed\n"
                       "Skipped 15 items: the contact has no birthday or anniversary.\n" +
                           adds);
}

// A reader that stops early (`| head -1`) decides nothing: the import is written all the
// same, and the failed writes to standard output end in status 1 rather than a signal. The
// summary is longer than stdout's buffer, so that the first write fails before the save.
TEST_F(QuillaneListCalendarTest, WriteAddsTheEventsWhenNobodyReadsTheOutput) {
    std::string cards;
    // An add line for these cards has 42 bytes, so 400 of them make 16,800. Far fewer might fit in
    // the buffer, and the first write would then fail only after the save.
    for (int i = 0; i < 400; ++i) {
        char card[96];
        // Days stay within 1 to 28, so the date exists in whatever month it falls: card 399 gets
        // month 4 and day 8. The number in the name keeps the cards from being duplicates of each
        // other.
        std::snprintf(card, sizeof card,
                      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Friend %03d\r\nBDAY:--%02d%02d\r\n"
                      "END:VCARD\r\n",
                      i, 1 + i % 12, 1 + i % 28);
        cards += card;
    }
    WriteBytes(dir.File("friends.vcf"), cards);
    const std::string before = ReadBytes(dir.File("data/events.dat"));
    const ProgramResult run =
        RunProgramIntoClosedPipe(QUILLANE_LIST_EXE, {"--dir", dir.File("data"), "--import",
                                                     dir.File("friends.vcf"), "--write"});
    // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process; 0
    // here means that the program ended by itself.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    const std::string after = ReadBytes(dir.File("data/events.dat"));
    // All 400 events have to be there, 44,800 bytes more than before, although the status tells of
    // a failure.
    ASSERT_EQ(after.size(), before.size() + 400u * 112);
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(DataNames(), std::vector<std::string>{"events.dat"});
    // The listing too ends with a status, not killed.
    const ProgramResult list = RunProgramIntoClosedPipe(
        QUILLANE_LIST_EXE, {"--dir", dir.File("data"), "--all", "--date", "1995-03-15"});
    EXPECT_EQ(list.signal, 0);
    EXPECT_EQ(list.status, 1);
}

TEST_F(QuillaneListCalendarTest, BadImportsAndOptionsWriteNothing) {
    const std::string before = ReadBytes(dir.File("data/events.dat"));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so the
    // program has to refuse the pipe rather than wait on it.
    MakeSpecialFile(SpecialFile::kFifo, dir.File("pipe.ics"));
    // The text stops inside an event, with neither the event nor the calendar ended.
    WriteBytes(dir.File("cut.ics"), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 1 stands for a file that cannot be taken in, status 2 for options that are wrong or
    // do not go together. The two file cases pass --write, so that they would change events.dat if
    // they were accepted.
    const Case cases[] = {
        {{"--import", dir.File("pipe.ics"), "--write"},
         1,
         "quillane-list: " + dir.File("pipe.ics") +
             ": That is not a file (a folder, a pipe or a device).\n"},
        {{"--import", dir.File("cut.ics"), "--write"},
         1,
         "quillane-list: " + dir.File("cut.ics") +
             ": The calendar file is cut short: it does not end its calendar.\n"},
        {{"--write"}, 2, "quillane-list: --write goes with --import\n"},
        {{"--years", "3"}, 2, "quillane-list: --years goes with --ics\n"},
        {{"--ics", "--years", "0"}, 2, "quillane-list: not a number of years (1 to 100): 0\n"},
        {{"--ics", "--import", dir.File("cards.vcf")},
         2,
         "quillane-list: --ics and --import do not go together\n"},
        {{"--ics=yes"}, 2, "quillane-list: unknown option: --ics=yes (see --help)\n"},
        {{"--import"}, 2, "quillane-list: --import needs a file\n"},
    };
    for (const Case& c : cases) {
        // The trace shows just the first argument, which several cases share; the expected error
        // text tells those apart.
        SCOPED_TRACE(c.args.front());
        const ProgramResult run = List(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
    }
    // One check after the loop covers all the cases, as a change made by an earlier run would
    // still be there.
    EXPECT_EQ(ReadBytes(dir.File("data/events.dat")), before);
    EXPECT_EQ(DataNames(), std::vector<std::string>{"events.dat"});
}

TEST_F(QuillaneListCalendarTest, AnEventsFileThatCannotBeReadIsNotReplaced) {
    fs::remove(dir.File("data/events.dat"));
    // A directory of that name exists but cannot be read as a file. Unlike a file without read
    // permission, it stops a run as root too.
    fs::create_directory(dir.File("data/events.dat"));
    const ProgramResult run = List({"--import", dir.File("cards.vcf"), "--write"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quillane-list: events.dat exists but could not be read, so it is not "
                       "changed\n");
    // The old entry must still be in place, neither removed nor exchanged for a new file holding
    // only the imported events.
    EXPECT_TRUE(fs::is_directory(dir.File("data/events.dat")));
}

} // namespace
