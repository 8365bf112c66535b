/*
 * Checks that the events, holidays and settings files load together at startup, and that the items
 * due are marked from them. The fixture puts the three files in a temporary working folder; its
 * tests then call LoadStartupData and, where marks matter, ComputeDueItems before reading them or
 * building a list. The window's list is compared with the output of a child process run on the
 * same folder and date. The last two tests write their own events files and hold StreamEventsFile
 * to the events, order and refusals expected of the whole-file read.
 */
#include "reminders/startup_load.h"

#include "core/crt.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "reminders/reminder_list.h"

#include "run_program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// The members are built before SetUp runs, so its relative file names land in the temporary
// folder. Today is fixed at 13 April 2025, and the expected marks depend on it.
class StartupLoadTest : public ::testing::Test {
protected:
    TempDir dir;
    WorkingDir cwd{dir.path()};
    FixedToday today{13, 4, 2025};

    void SetUp() override {
        Events list;
        // The numbers are day, month, year and days of notice. Anna's 20 April is 7 days off and
        // within 14, Ben's 20 September is 160 days off and outside, and Rent on the 15th is 2
        // days off and within 3.
        list.Add(MakeEvent(R::kYearly, 20, 4, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kYearly, 20, 9, 1970, 14, "Ben", "Birthday"));
        list.Add(MakeEvent(R::kMonthly, 15, 0, 0, 3, "Rent", "Bill"));
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
        fs::copy_file(QUILLANE_HOLIDAY_TABLE, "holidays.dat");
        WriteBytes("quillane.ini", "sortby=2\r\nsoundfile=chime.wav\r\nsoundenabled=0\r\n");
    }
};

TEST_F(StartupLoadTest, LoadsTheThreeFilesAndMarksWhatIsDue) {
    StartupData data = LoadStartupData();
    // An assertion that ends the test, since the lines below dereference all three pointers.
    ASSERT_TRUE(data.eventsfile && data.events && data.H);
    EXPECT_STREQ(data.eventsfile->filename, "events.dat");
    // The list points at the same file object that data.eventsfile manages, so that object has to
    // live as long as the list uses it.
    EXPECT_EQ(data.events->eventsfile, data.eventsfile.get());
    EXPECT_EQ(data.events->file_not_found, 0);
    ASSERT_EQ(data.events->GetItemsInContainer(), 3);
    EXPECT_GT(data.H->num_holidays, 30);
    EXPECT_EQ(data.ConfigData.sortby, 2);
    EXPECT_STREQ(data.ConfigData.SoundFile, "chime.wav");
    EXPECT_EQ(data.ConfigData.SoundEnabled, 0);

    ComputeDueItems(data.events.get(), data.H.get(), 0);
    EXPECT_EQ((*data.events)[0]->show_event, 1); // 7 days left of 14
    EXPECT_EQ((*data.events)[1]->show_event, 0);
    EXPECT_EQ((*data.events)[2]->show_event, 1); // 2 days left of 3
    int shown = 0;
    for (int i = 0; i < data.H->num_holidays; ++i)
        shown += data.H->Holidays[i].show_holiday != 0;
    EXPECT_GT(shown, 0);
    // With 1 as the last argument Ben's event is marked too, though far outside its notice. The
    // same list is marked again, so a second call replaces the earlier marks.
    ComputeDueItems(data.events.get(), data.H.get(), 1);
    EXPECT_EQ((*data.events)[1]->show_event, 1);
}

// The window's first list and quillane-list come from the same load and the same marks.
TEST_F(StartupLoadTest, TheWindowsFirstListIsWhatTheTerminalPrints) {
    StartupData data = LoadStartupData();
    ComputeDueItems(data.events.get(), data.H.get(), 0);
    TInitTransfer initdata;
    // The list is built from the marks, so ComputeDueItems has to come first.
    FillInitTransfer(*data.events, *data.H, &initdata);
    TListBox window_list;
    window_list.Assign(initdata.lboxdata);
    std::string window_lines;
    for (int i = 0; i < window_list.GetCount(); ++i)
        window_lines += std::string(window_list.GetString(i)) + "\n";

    // The fixed date exists in this process only, so the child is told the same day on its command
    // line.
    const ProgramResult run =
        RunProgram(QUILLANE_LIST_EXE, {"--dir", dir.path().string(), "--date", "2025-04-13"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, window_lines);
    // Two empty lists would also be equal; these names show there is content. Good Friday falls on
    // 18 April in 2025, five days ahead.
    EXPECT_NE(run.out.find("Anna"), std::string::npos);
    EXPECT_NE(run.out.find("Good Friday"), std::string::npos);
}

TEST_F(StartupLoadTest, AnUnreadableEventsFileStartsEmptyAndIsKept) {
    fs::remove("events.dat");
    // A directory under the file's name exists but cannot be read as a file, whatever the
    // permissions of the user running the test.
    fs::create_directory("events.dat");
    StartupData data = LoadStartupData();
    // The flag is set here although the name exists, so it covers more than a missing file.
    EXPECT_EQ(data.events->file_not_found, 1);
    EXPECT_EQ(data.events->GetItemsInContainer(), 0);
    data.events->Add(MakeEvent(R::kYearly, 1, 1, 1960, 14, "New", "Birthday"));
    EXPECT_EQ(data.events->eventsfile->WriteFile(data.events.get()), 0);
    EXPECT_TRUE(fs::is_directory("events.dat"));
    EXPECT_EQ(data.ConfigData.sortby, 2); // the other files load as ever
}

} // namespace

namespace {

// The events of every record, as the list's read and the block reader take them.
std::vector<std::string> Described(const std::vector<const Event*>& events) {
    // Each event becomes one string, so a mismatch prints readable text. The flags run together at
    // the end: a disabled yearly event with a blank year ends in 10011.
    std::vector<std::string> out;
    for (const Event* e : events)
        out.push_back(std::to_string(e->Day) + '/' + std::to_string(e->Month) + '/' +
                      std::to_string(e->Year) + ' ' + std::to_string(e->days) + ' ' +
                      std::string(TextOf(e->name)) + '|' + std::string(TextOf(e->type)) + ' ' +
                      std::to_string(e->disable) + std::to_string(e->once) +
                      std::to_string(e->monthly) + std::to_string(e->yearly) +
                      std::to_string(e->year_blank));
    return out;
}

std::vector<std::string> Streamed(const char* path, std::uint64_t max_records,
                                  DataFileProblem* problem) {
    // Each event is copied inside the callback, so nothing here relies on the pointer staying
    // valid after the callback returns.
    std::vector<std::unique_ptr<Event>> taken;
    *problem = StreamEventsFile(
        path, max_records, [&](Event* event) { taken.push_back(std::make_unique<Event>(*event)); });
    std::vector<const Event*> events;
    for (const auto& e : taken)
        events.push_back(e.get());
    return Described(events);
}

} // namespace

// Records over several blocks, of every kind, and a piece of one at the end: the block
// reader takes the same events, in the same order, as the whole file's read.
TEST(StreamEventsFileTest, TakesTheEventsTheListsReadTakes) {
    TempDir dir;
    WorkingDir cwd{dir.path()};
    Events list;
    const R kinds[] = {R::kYearly, R::kMonthly, R::kOnce};
    // The cycles of 3, 7 and 5 share no factor, so every mix of kind, disabled and blank year
    // turns up within 105 records. Days stay within 1 to 28, which every month has.
    for (int i = 0; i < 4096 * 2 + 5; ++i) {
        auto event = MakeEvent(kinds[i % 3], 1 + i % 28, 1 + i % 12, 1990 + i % 30, i % 40,
                               "Person " + std::to_string(i), "Birthday");
        event->disable = i % 7 == 0;
        event->year_blank = i % 5 == 0;
        list.Add(std::move(event));
    }
    EventsFile file("events.dat");
    ASSERT_EQ(file.WriteFile(&list), 1);
    WriteBytes("events.dat", ReadBytes("events.dat") + std::string(50, '\x01'));

    Events read;
    EventsFile("events.dat").ReadFile(&read);
    std::vector<const Event*> whole;
    for (const auto& e : read)
        whole.push_back(e.get());
    ASSERT_EQ(whole.size(), 4096u * 2 + 5);
    // Starts as a value the call is not expected to give, so kNone below must have been written by
    // it.
    DataFileProblem problem = DataFileProblem::kUnreadable;
    EXPECT_EQ(Streamed("events.dat", EventsFile::kMaxRecords, &problem), Described(whole));
    EXPECT_EQ(problem, DataFileProblem::kNone);
}

// A file of more records than the bound, or no regular file, is not read at all; one of
// exactly the bound is read whole; none is an empty list.
TEST(StreamEventsFileTest, RefusesWhatTheListsReadRefuses) {
    TempDir dir;
    WorkingDir cwd{dir.path()};
    Events list;
    for (int i = 0; i < 3; ++i)
        list.Add(MakeEvent(R::kYearly, 1 + i, 4, 1960, 14, "Anna", "Birthday"));
    EventsFile file("events.dat");
    ASSERT_EQ(file.WriteFile(&list), 1);
    fs::create_directory("folder.dat");
    // With three records and a bound of 2, taken is 0 and not 2: the refusal comes before the
    // first event is handed over.
    struct Case {
        const char* path;
        std::uint64_t max_records;
        DataFileProblem problem;
        std::size_t taken;
    } cases[] = {
        {"events.dat", 2, DataFileProblem::kTooLarge, 0},
        {"events.dat", 3, DataFileProblem::kNone, 3},
        {"folder.dat", 3, DataFileProblem::kNotRegular, 0},
        {"missing.dat", 3, DataFileProblem::kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.max_records));
        DataFileProblem problem = DataFileProblem::kUnreadable;
        EXPECT_EQ(Streamed(c.path, c.max_records, &problem).size(), c.taken);
        EXPECT_EQ(problem, c.problem);
    }
}
