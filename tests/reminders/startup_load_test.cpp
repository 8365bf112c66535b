/*
 * Checks the loading of events, holidays and settings that the window and the terminal program
 * share. Each test starts in a temporary working directory with all three files and a fixed date
 * of April 13, 2025. LoadStartupData reads the files, and ComputeDueItems then has to mark the
 * items before a list is filled from them.
 */
#include "reminders/startup_load.h"

#include "events/events.h"
#include "holidays/holidays.h"
#include "reminders/reminder_list.h"

#include "run_program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

class StartupLoadTest : public ::testing::Test {
protected:
    // The order of the members matters: cwd is built from dir, so dir has to be declared first,
    // and they are destroyed in reverse.
    TempDir dir;
    WorkingDir cwd{dir.path()};
    FixedToday today{13, 4, 2025};

    void SetUp() override {
        Events list;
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
    ASSERT_TRUE(data.eventsfile && data.events && data.H);
    EXPECT_STREQ(data.eventsfile->filename, "events.dat");
    // The events refer to the same file object that the result holds, so a later save through them
    // needs that object still alive.
    EXPECT_EQ(data.events->eventsfile, data.eventsfile.get());
    EXPECT_EQ(data.events->file_not_found, 0);
    ASSERT_EQ(data.events->GetItemsInContainer(), 3);
    EXPECT_GT(data.H->num_holidays, 30);
    EXPECT_EQ(data.ConfigData.sortby, 2);
    EXPECT_STREQ(data.ConfigData.SoundFile, "chime.wav");
    EXPECT_EQ(data.ConfigData.SoundEnabled, 0);

    ComputeDueItems(data.events.get(), data.H.get(), 0);
    EXPECT_EQ((*data.events)[0]->show_event, 1); // 7 days left of 14
    // Ben's birthday on September 20 is 160 days off with 14 days' notice. Passing 1 further down
    // marks it all the same.
    EXPECT_EQ((*data.events)[1]->show_event, 0);
    EXPECT_EQ((*data.events)[2]->show_event, 1); // 2 days left of 3
    int shown = 0;
    for (int i = 0; i < data.H->num_holidays; ++i)
        shown += data.H->Holidays[i].show_holiday != 0;
    EXPECT_GT(shown, 0);
    ComputeDueItems(data.events.get(), data.H.get(), 1);
    EXPECT_EQ((*data.events)[1]->show_event, 1);
}

// The window's first list and quillane-list come from the same load and the same marks.
TEST_F(StartupLoadTest, TheWindowsFirstListIsWhatTheTerminalPrints) {
    StartupData data = LoadStartupData();
    ComputeDueItems(data.events.get(), data.H.get(), 0);
    TInitTransfer initdata;
    FillInitTransfer(*data.events, *data.H, &initdata);
    // The transfer structure holds the lines in the order they were added, so they are read back
    // through the list box to get the order shown on screen.
    TListBox window_list;
    window_list.Assign(initdata.lboxdata);
    std::string window_lines;
    for (int i = 0; i < window_list.GetCount(); ++i)
        window_lines += std::string(window_list.GetString(i)) + "\n";

    // The child does not see the fixed date of this process, so the same day is passed to it.
    const ProgramResult run =
        RunProgram(QUILLANE_LIST_EXE, {"--dir", dir.path().string(), "--date", "2025-04-13"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, window_lines);
    // Two lists holding just the date line would also be equal, so an event and a holiday are
    // looked for by name.
    EXPECT_NE(run.out.find("Anna"), std::string::npos);
    EXPECT_NE(run.out.find("Good Friday"), std::string::npos);
}

TEST_F(StartupLoadTest, AnUnreadableEventsFileStartsEmptyAndIsKept) {
    fs::remove("events.dat");
    // A directory under the file's name cannot be read as a file, whatever rights the user running
    // the test has.
    fs::create_directory("events.dat");
    StartupData data = LoadStartupData();
    EXPECT_EQ(data.events->file_not_found, 1);
    EXPECT_EQ(data.events->GetItemsInContainer(), 0);
    data.events->Add(MakeEvent(R::kYearly, 1, 1, 1960, 14, "New", "Birthday"));
    // The save reports failure with 0 and leaves the directory where it was, instead of replacing
    // it with the new list.
    EXPECT_EQ(data.events->eventsfile->WriteFile(data.events.get()), 0);
    EXPECT_TRUE(fs::is_directory("events.dat"));
    EXPECT_EQ(data.ConfigData.sortby, 2); // the other files load as ever
}

} // namespace
