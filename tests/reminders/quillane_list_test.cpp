/*
 * Checks what quillane-list prints and what it leaves untouched, by running the built program as a
 * process of its own and comparing its status, output and error text. The fixture makes an empty
 * data directory, the write helpers fill it, and List runs the program on it with --dir. Tests of
 * the search for a data directory call RunProgram themselves, since --dir would settle the
 * question, and first set the environment and working directory that the child inherits. Data have
 * to be on disk before a run. Runs whose listing is compared pass a fixed --date, as the day
 * counts would otherwise move with the clock.
 */
#include "core/atomic_file.h"
#include "events/events.h"
#include "holidays/holidays.h"

#include "run_program.h"
#include "special_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

using Result = ProgramResult;

// The data directory starts empty and gets an events.dat only where a test writes one; the tests
// of missing files rely on that.
class QuillaneListTest : public ::testing::Test {
protected:
    OwnXdgDirs own_dirs;
    TempDir dir;

    // The arguments are separated by blanks.
    Result List(const std::string& args) {
        std::vector<std::string> argv = {"--dir", dir.File("data")};
        std::istringstream words(args);
        // Reading by words skips runs of blanks and gives no empty argument. An argument that
        // itself contains a blank cannot be passed this way and needs RunProgram.
        for (std::string word; words >> word;)
            argv.push_back(word);
        return RunProgram(QUILLANE_LIST_EXE, argv);
    }

    void SetUp() override { fs::create_directory(dir.File("data")); }

    void WriteEvents(Events& list) {
        WorkingDir cwd(dir.File("data"));
        EventsFile file("events.dat");
        // ASSERT_EQ needs a function that returns void, and a failure ends only this helper: the
        // test that called it is marked as failed but goes on.
        ASSERT_EQ(file.WriteFile(&list), 1);
    }

    // The events differ in what the list has to do with them: a birthday with a year, a single
    // date already past, a monthly bill, a birthday without a year, and one just past whose name
    // has a byte outside ASCII.
    void WriteExampleEvents() {
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kOnce, 1, 3, 1995, 14, "Dentist", "Meeting"));
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent", "Bill"));
        list.Add(MakeEvent(R::kYearly, 15, 3, 0, 14, "Mum", "Birthday"));
        list.Add(MakeEvent(R::kYearly, 10, 3, 1960, 14, "Zo\xEB", "Birthday"));
        WriteEvents(list);
    }
};

TEST_F(QuillaneListTest, PrintsTheReminderListInItsSortedOrder) {
    WriteExampleEvents();
    const std::string before = ReadBytes(dir.File("data/events.dat"));
    const Result run = List("--date 1995-03-15");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Anna turns 35, from 1995 less 1960; Mum has no year, so her year and age stay blank. The
    // dentist is 14 days past and still listed, while the birthday of 10 March is left out, as its
    // next date is almost a year away. Names are padded to 20 characters and types to 14.
    EXPECT_EQ(run.out, "03/01/1995\tWed.\tDentist             \t    \tMeeting       \t-14\n"
                       "03/15/    \tWed.\tMum                 \t    \tBirthday      \tToday!!\n"
                       "03/15/1995\tWed.\t-- Current Date --\n"
                       "03/20/1960\tMon.\tAnna                \t  35\tBirthday      \t 5\n"
                       "03/29/1995\tWed.\tRent                \t    \tBill          \t14\n");
    // It writes nothing, not even the monthly event's new month.
    EXPECT_EQ(ReadBytes(dir.File("data/events.dat")), before);
    // One entry is events.dat itself, so the run left no other file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("data")), fs::directory_iterator()), 1);
}

TEST_F(QuillaneListTest, AllListsEveryEnabledEventAsUtf8) {
    WriteExampleEvents();
    const Result run = List("--all --date=1995-03-15");
    EXPECT_EQ(run.status, 0);
    // Zoë's next birthday is 10 March 1996: 366 days, with that year's 29 February, less 5 make
    // 361, and she turns 36. Her line stands between 03/01 and 03/15, so the order goes by month
    // and day, not by days left. The 17 blanks fill her three characters to 20; counted in UTF-8
    // bytes it would be one blank fewer.
    EXPECT_EQ(run.out, "03/01/1995\tWed.\tDentist             \t    \tMeeting       \t-14\n"
                       "03/10/1960\tSun.\tZoë" +
                           std::string(17, ' ') +
                           "\t  36\tBirthday      \t361\n"
                           "03/15/    \tWed.\tMum                 \t    \tBirthday      \tToday!!\n"
                           "03/15/1995\tWed.\t-- Current Date --\n"
                           "03/20/1960\tMon.\tAnna                \t  35\tBirthday      \t 5\n"
                           "03/29/1995\tWed.\tRent                \t    \tBill          \t14\n");
}

// A save cut short leaves its completion to the window's next start: the list, which never
// writes, lists the file as it is, says so, and leaves file and journal alone.
TEST_F(QuillaneListTest, AnInterruptedSaveIsToldAndLeftToTheWindow) {
    TempDir state;
    // The journal goes to the state directory. One used by this test alone holds nothing else, so
    // its entries can be counted, and this process and the program it runs look in the same place.
    ScopedEnv env("XDG_STATE_HOME", state.path().c_str());
    WriteExampleEvents();
    const std::string events = dir.File("data/events.dat");
    const std::string old_bytes = ReadBytes(events);
    // The new content is the old one twice over, so that a finished save can be told from the file
    // as it was before.
    ASSERT_TRUE(KillInPlaceSaveHalfWay(events, old_bytes + old_bytes));
    const std::string torn = ReadBytes(events);
    const Result result = List("--date 1995-03-01");
    // The cut save is only a notice: the listing itself still succeeds.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "quillane-list: a save of events.dat was cut short; listing it as it is (the "
              "window completes the save at its next start)\n");
    EXPECT_EQ(ReadBytes(events), torn);
    // The single entry is the journal, which has to survive the run, or the save could not be
    // completed afterwards.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(state.path() / "quillane"), fs::directory_iterator()),
        1);
    // Once completed, the list is quiet again.
    ASSERT_EQ(CompleteInterruptedSaves().size(), 1u);
    EXPECT_EQ(ReadBytes(events), old_bytes + old_bytes);
    EXPECT_EQ(List("--date 1995-03-01").err, "");
}

TEST_F(QuillaneListTest, AMissingFileListsOnlyTheCurrentDate) {
    const Result run = List("--date 2026-12-21");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "12/21/2026\tMon.\t-- Current Date --\n");
    // Five bytes are less than one record of 112, so the file gives no event and the list is the
    // same as without it.
    WriteBytes(dir.File("data/events.dat"), "short");
    EXPECT_EQ(List("--date 2026-12-21").out, "12/21/2026\tMon.\t-- Current Date --\n");
}

// Run outside a data directory, without --dir, it lists the one the launcher starts the
// window in: $XDG_DATA_HOME/quillane, or ~/.local/share/quillane when that is unset or empty.
TEST_F(QuillaneListTest, OutsideADataDirectoryItListsTheLaunchersOne) {
    // The events are written once, and the whole directory is then moved to wherever each case
    // expects it.
    WriteExampleEvents();
    const std::string example =
        "03/01/1995\tWed.\tDentist             \t    \tMeeting       \t-14\n"
        "03/15/    \tWed.\tMum                 \t    \tBirthday      \tToday!!\n"
        "03/15/1995\tWed.\t-- Current Date --\n"
        "03/20/1960\tMon.\tAnna                \t  35\tBirthday      \t 5\n"
        "03/29/1995\tWed.\tRent                \t    \tBill          \t14\n";
    fs::create_directories(dir.File("elsewhere"));
    // A rename does not create parent directories, so those of both targets have to exist before
    // the loop.
    fs::create_directories(dir.File("home/.local/share"));
    fs::create_directories(dir.File("xdg"));
    // An empty working directory, so that the program finds no data file there and has to look
    // further.
    WorkingDir cwd(dir.File("elsewhere"));
    const std::string xdg = dir.File("xdg"), home = dir.File("home");
    ScopedEnv home_env("HOME", home.c_str());
    struct Case {
        const char* xdg_data_home; // null: unset
        std::string data;          // where the launcher keeps the data
    };
    // A set variable leads to its own directory; an empty and an unset one both lead to the home
    // directory.
    for (const Case& c :
         {Case{xdg.c_str(), xdg + "/quillane"}, Case{"", home + "/.local/share/quillane"},
          Case{nullptr, home + "/.local/share/quillane"}}) {
        SCOPED_TRACE(c.xdg_data_home ? c.xdg_data_home : "unset");
        ScopedEnv env("XDG_DATA_HOME", c.xdg_data_home);
        // The data are moved in for this run and back after it, so that a case cannot find those
        // of the case before.
        fs::rename(dir.File("data"), c.data);
        const Result run = RunProgram(QUILLANE_LIST_EXE, {"--date", "1995-03-15"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, example);
        EXPECT_EQ(run.err, "");
        fs::rename(c.data, dir.File("data"));
    }

    ScopedEnv env("XDG_DATA_HOME", xdg.c_str());
    // The full example now stays in the launcher's directory, so a list with only the date line
    // shows that the program did not look there.
    fs::rename(dir.File("data"), xdg + "/quillane");
    // A working directory with any one of the files is a data directory of its own.
    for (const char* name : {"events.dat", "holidays.dat", "quillane.ini"}) {
        SCOPED_TRACE(name);
        // An empty file is enough, as its presence decides and not its content. The name has no
        // path and so lies in the working directory.
        WriteBytes(name, "");
        const Result run = RunProgram(QUILLANE_LIST_EXE, {"--date", "1995-03-15"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "03/15/1995\tWed.\t-- Current Date --\n");
        EXPECT_EQ(run.err, "");
        // Removed before the next round, so that each name is tried alone.
        fs::remove(name);
    }
    // As is the one --dir names, even without them.
    const Result named = RunProgram(QUILLANE_LIST_EXE, {"--dir", ".", "--date", "1995-03-15"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, "03/15/1995\tWed.\t-- Current Date --\n");
    EXPECT_EQ(named.err,
              "quillane-list: no data files (events.dat, holidays.dat, quillane.ini) in .\n");
}

// Finding no data file anywhere, it says where it looked, and lists the date line as before.
TEST_F(QuillaneListTest, NoDataFilesAnywhereAreToldOnStderr) {
    // Nothing has been written to the data directory, so as working directory it offers no data
    // file either.
    WorkingDir cwd(dir.File("data"));
    const std::string xdg = dir.File("xdg");
    ScopedEnv env("XDG_DATA_HOME", xdg.c_str());
    const Result none = RunProgram(QUILLANE_LIST_EXE, {"--date", "2026-12-21"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "12/21/2026\tMon.\t-- Current Date --\n");
    // The launcher's directory does not exist yet, so the message ends with the system's reason in
    // brackets. Once the directory is there, the second run's message has none.
    EXPECT_EQ(none.err, "quillane-list: no data files (events.dat, holidays.dat, quillane.ini) in "
                        "the working directory or in " +
                            xdg + "/quillane (No such file or directory)\n");
    // The launcher's directory made, but still empty.
    fs::create_directories(xdg + "/quillane");
    const Result empty = RunProgram(QUILLANE_LIST_EXE, {"--date", "2026-12-21"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "12/21/2026\tMon.\t-- Current Date --\n");
    EXPECT_EQ(empty.err, "quillane-list: no data files (events.dat, holidays.dat, quillane.ini) "
                         "in the working directory or in " +
                             xdg + "/quillane\n");
}

TEST_F(QuillaneListTest, BadArgumentsFailWithOneLine) {
    // List splits each text at its blanks, so a date arrives as an argument of its own. 1995 was
    // not a leap year and has no 29 February; the next two dates lack digits of the year or the
    // month; and --all takes no value.
    for (const char* args : {"--bogus", "--date", "--date 1995-02-29", "--date 95-03-15",
                             "--date 1995-3-15", "--date=tomorrow", "extra", "--all=1",
                             // No abbreviation is an option, nor a lone "--".
                             "--al", "--ver", "--", "-a"}) {
        const Result run = List(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "") << args;
        // This has to be checked besides the next line: for an empty text, size() - 1 wraps round
        // to npos, which is also what find returns, and the two would compare equal.
        EXPECT_FALSE(run.err.empty()) << args;
        // The first line break being the last character means exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << args;
    }
    // A directory that does not exist is an error, whereas one without data files is only told.
    // List is not used, as it would put its own --dir in front.
    EXPECT_EQ(RunProgram(QUILLANE_LIST_EXE, {"--dir", dir.File("nope")}).status, 2);

    const Result help = List("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--date YYYY-MM-DD"), std::string::npos);
    const Result version = List("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quillane-list " QUILLANE_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(QuillaneListTest, ListsTheDueHolidaysAmongTheEvents) {
    WriteExampleEvents();
    fs::copy_file(QUILLANE_HOLIDAY_TABLE, dir.File("data/holidays.dat"));
    // The listed events fill these columns with age and type, so this text occurs in the holiday
    // lines only and can serve to count them.
    const std::string holiday_tail = "\t\tHOLIDAY\t";
    // Builds the line expected for a holiday: the date comes with its tab and weekday, the name is
    // brought to 25 characters, and the days are passed with any leading blank, as in " 5".
    const auto line = [&](const char* date, const char* name, const char* days) {
        std::string n = name;
        n.resize(25, ' ');
        return std::string(date) + "\t" + n + holiday_tail + days + "\n";
    };

    const Result upcoming = List("--date 2025-04-13");
    EXPECT_EQ(upcoming.status, 0);
    // The dentist's appointment is long past and stays listed until it is purged.
    EXPECT_EQ(upcoming.out, "03/01/1995\tWed.\tDentist             \t    \tMeeting       \t-11001\n"
                            "04/13/2025\tSun.\t-- Current Date --\n" +
                                line("04/18/2025\tFri.", "Good Friday", " 5") +
                                line("04/20/2025\tSun.", "Easter Sunday", " 7"));

    const Result all = List("--all --date 2025-04-13");
    EXPECT_EQ(all.status, 0);
    // Dates already past this year move to the next: New Year's Day is 263 days off in 2026, and
    // Anna's next birthday is her 66th, in 341 days.
    for (const std::string& expected :
         {line("04/18/2025\tFri.", "Good Friday", " 5"),
          line("05/19/2025\tMon.", "Victoria Day", "36"),
          line("12/25/2025\tThu.", "Christmas Day", "256"),
          line("01/01/2026\tThu.", "New Year's Day", "263"),
          std::string("03/20/1960\tFri.\tAnna                \t  66\tBirthday      \t341\n")})
        EXPECT_NE(all.out.find(expected), std::string::npos) << expected;
    // Every switched-on holiday is listed once, and nothing that is switched off.
    WorkingDir cwd(dir.File("data"));
    // The table is given no path, so the working directory has to be the data directory before it
    // is made.
    HolidayClass table;
    int enabled = 0;
    for (int i = 0; i < table.num_holidays; ++i)
        enabled += table.Holidays[i].enabled != 0;
    int listed = 0;
    // Each search starts one character after the last find, so that the loop moves on and ends at
    // npos.
    for (std::size_t at = all.out.find(holiday_tail); at != std::string::npos;
         at = all.out.find(holiday_tail, at + 1))
        ++listed;
    EXPECT_EQ(listed, enabled);
    // Without a lower bound, a table that failed to load would pass, with 0 listed and 0 enabled.
    EXPECT_GT(enabled, 30);
}

// A hostile data file must neither hang the program nor make it read without end: the run is
// given ten seconds, far more than it needs.
TEST_F(QuillaneListTest, SpecialDataFilesAreReadAsMissingAndFinishPromptly) {
    // The limit is set by a program outside the one under test: a run that hangs is ended and
    // gives a status other than 0, instead of stopping the whole test run.
    const char timeout[] = "/usr/bin/timeout";
    if (::access(timeout, X_OK) != 0)
        GTEST_SKIP() << "no " << timeout;
    // One name at a time is a special file and the other two are missing, so a failure points to
    // the reading of that one file.
    for (const char* name : {"events.dat", "holidays.dat", "quillane.ini"})
        for (const SpecialFile kind : kSpecialFiles) {
            SCOPED_TRACE(std::string(name) + " is " + NameOf(kind));
            const std::string path = dir.File("data/" + std::string(name));
            MakeSpecialFile(kind, path);
            const Result run = RunProgram(timeout, {"10", QUILLANE_LIST_EXE, "--dir",
                                                    dir.File("data"), "--date", "2026-12-21"});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, "12/21/2026\tMon.\t-- Current Date --\n");
            // Nothing is said here, not even that there are no data files, although the special
            // file adds nothing to the list.
            EXPECT_EQ(run.err, "");
            // The entry must still be of its kind, neither removed nor replaced by a regular file.
            EXPECT_TRUE(IsSpecialFile(kind, path));
            // remove_all also takes away a directory with content, so the same line serves for
            // whatever kind was made.
            fs::remove_all(path);
        }
}

} // namespace

namespace {

// An events.dat far past any the program writes (a hole of 200 MB, no room taken) is said on
// stderr, not read, and an import does not add to it.
TEST_F(QuillaneListTest, AHugeEventsFileIsToldAndLeftAlone) {
    const std::string events = dir.File("data/events.dat");
    // truncate needs a file that exists; it then extends this empty one to 209,715,200 bytes
    // without writing them.
    WriteBytes(events, "");
    ASSERT_EQ(::truncate(events.c_str(), off_t{200} << 20), 0);
    const Result run = List("--date 1995-03-15");
    // Listing still succeeds and shows the date line; the import further down, which would have to
    // change the file, ends with status 2.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "quillane-list: events.dat is larger than any file Quillane writes; "
                       "not read\n");
    EXPECT_NE(run.out.find("-- Current Date --"), std::string::npos);

    WriteBytes(dir.File("friend.vcf"),
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Carla\r\nBDAY:--0318\r\nEND:VCARD\r\n");
    // The path passes through List's splitting at blanks, so it must not contain one.
    const Result import = List("--import " + dir.File("friend.vcf") + " --write");
    EXPECT_EQ(import.status, 2);
    EXPECT_NE(import.err.find("events.dat is larger than any file Quillane writes, so it is "
                              "not changed"),
              std::string::npos)
        << import.err;
    // The size is compared rather than the content, which spares reading 200 MB; an import that
    // added its event or wrote the file anew would change it.
    EXPECT_EQ(fs::file_size(events), std::uintmax_t{200} << 20);
}

} // namespace
