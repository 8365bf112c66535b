// quillane-list and the calendar folder: --sync-folder, --folder, and the folder written after
// an import's save.

#include "calendar/calendar_exchange.h"
#include "core/crt.h"
#include "events/events.h"

#include "run_program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// Every item falls on 18 March 1975, so the tests tell items apart by UID and summary. The rule is
// yearly unless a test asks for one that the program cannot hold.
std::string Vevent(const std::string& uid, const std::string& summary,
                   const std::string& rrule = "FREQ=YEARLY") {
    return "BEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20240101T101010Z\r\nDTSTART;VALUE=DATE:19750318\r\nRRULE:" + rrule +
           "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// A phone's calendar of these VEVENTs.
std::string Calendar(const std::string& vevents) {
    // The events are joined in as they are, so each has to bring its own closing line end, as
    // those of Vevent do.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\n" + vevents +
           "END:VCALENDAR\r\n";
}

// Members are initialised in the order of their declaration: dir has to stand before data and
// folder, and xdg before conf, as the paths are built from them.
class QuillaneListFolderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string data = dir.File("data");
    std::string folder = dir.File("Calendar, phone"); // a name QSettings quotes
    OwnXdgDirs xdg;
    std::string conf = xdg.Config() + "/quillane/quillane.conf";

    void SetUp() override {
        fs::create_directories(data);
        fs::create_directories(folder);
        fs::create_directories(xdg.Config() + "/quillane");
        // The folder's value is in quotes because its name has a comma, at which QSettings would
        // split an unquoted value into a list.
        WriteBytes(conf,
                   "[General]\nNotifyWhenDue=true\n\n[Calendar]\nFolder=\"" + folder + "\"\n");
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent", "Bill"));
        WorkingDir cwd(data);
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
    }

    ProgramResult List(std::vector<std::string> args) {
        args.insert(args.begin(), {"--dir", data});
        return RunProgram(QUILLANE_LIST_EXE, args);
    }

    // Names map to contents, so comparing two such maps finds an added, a removed or a changed
    // file in one step.
    std::map<std::string, std::string> Files(const std::string& in) const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(in))
            files[entry.path().filename().string()] = ReadBytes(entry.path().string());
        return files;
    }

    // The names come in the order of the records, not sorted, so that a test can see whether an
    // event kept its place and where a new one went.
    std::vector<std::string> Names() {
        WorkingDir cwd(data);
        EventsFile file("events.dat");
        Events events;
        file.ReadFile(&events);
        std::vector<std::string> names;
        for (const auto& e : events)
            names.emplace_back(TextOf(e->name));
        return names;
    }
};

TEST_F(QuillaneListFolderTest, SyncFolderTakesInTheFolderWritesItAndSaysWhatItDid) {
    // The folder starts with one event that events.dat can take and one that it cannot, as it
    // repeats weekly.
    WriteBytes(folder + "/phone-1.ics", Calendar(Vevent("phone-1", "Carla")));
    WriteBytes(folder + "/yoga.ics", Calendar(Vevent("phone-2", "Yoga", "FREQ=WEEKLY")));
    const ProgramResult first = List({"--sync-folder", "--date", "2030-06-01"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // The two items written are Anna and Rent. Carla comes from the folder and has her file there
    // already, and Yoga is named with its file and the reason.
    EXPECT_EQ(first.out, "From the calendar folder: 1 event added.\n"
                         "To the calendar folder: 2 items written.\n"
                         "Left in the calendar folder, as the program cannot hold it:\n"
                         "\"Yoga\" (yoga.ics): repeats weekly.\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Anna", "Rent", "Carla"}));
    const auto files = Files(folder);
    // Two files from the phone and two written by the program; the file of the weekly event was
    // not removed.
    EXPECT_EQ(files.size(), 4u);
    // Nothing changed: nothing to do, on another day too; the folder as it was.
    const ProgramResult again = List({"--sync-folder"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "The calendar folder and events.dat are in step.\n");
    EXPECT_EQ(Files(folder), files);
}

TEST_F(QuillaneListFolderTest, FolderNamesAnotherFolderAndOnlyGoesWithTheFolderModes) {
    const std::string other = dir.File("other");
    fs::create_directories(other);
    const ProgramResult run = List({"--sync-folder", "--folder", other});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "To the calendar folder: 2 items written.\n");
    EXPECT_EQ(Files(other).size(), 2u);
    // The configuration still names this folder, so finding it empty shows that --folder took its
    // place for the run.
    EXPECT_TRUE(Files(folder).empty());

    const ProgramResult alone = List({"--folder", other});
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err, "quillane-list: --folder goes with --sync-folder or --import\n");
    // An empty Folder entry counts as no folder. The next run sees the change, as each run is a
    // process of its own that reads the configuration afresh.
    WriteBytes(conf, "[Calendar]\nFolder=\n");
    const ProgramResult none = List({"--sync-folder"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no calendar folder"), std::string::npos);
    const ProgramResult missing = List({"--sync-folder", "--folder", dir.File("nowhere")});
    // A folder that is named but does not exist gives status 1; having none named at all gave 2,
    // like a wrong option.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot be opened"), std::string::npos);
}

TEST_F(QuillaneListFolderTest, ImportWriteWritesTheFolderAndAnItemOfAKnownUidUpdatesItsEvent) {
    // The first sync has to come before the rest, as it gives the saved events the files and UIDs
    // that the import is matched against.
    ASSERT_EQ(List({"--sync-folder"}).status, 0);
    const auto before = Files(folder);
    std::string anna;
    // The test does not know the file names in advance, so it finds Anna's file by its summary.
    for (const auto& [name, bytes] : before)
        if (bytes.find("SUMMARY:Anna") != std::string::npos)
            anna = name;
    ASSERT_FALSE(anna.empty());
    // The name is the UID followed by ".ics", whose four characters are cut off.
    const std::string uid = anna.substr(0, anna.size() - 4);
    // The phone's export: Anna under her UID with a new name, and a new birthday.
    std::string changed = ReadBytes(folder + "/" + anna);
    // 12 is the length of "SUMMARY:Anna", so just that text is exchanged and the UID stays.
    changed.replace(changed.find("SUMMARY:Anna"), 12, "SUMMARY:Anna B.");
    const std::size_t begin = changed.find("BEGIN:VEVENT");
    // Only the part from the event's start up to the calendar's end is taken, as Calendar puts its
    // own first and last lines around it.
    const std::string anna_event = changed.substr(begin, changed.rfind("END:VCALENDAR") - begin);
    WriteBytes(dir.File("phone.ics"), Calendar(anna_event + Vevent("phone-9", "Bert")));
    const ProgramResult run = List({"--import", dir.File("phone.ics"), "--write"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Anna is found by her UID and counts as updated, not as new. Bert's item names no category
    // and comes in as a birthday. The two items written are these two; Rent has not changed.
    EXPECT_EQ(run.out, "1 new event, 1 updated, 0 already there, 0 skipped.\n"
                       "add\t03/18/1975\tyearly\tBirthday\tBert\n"
                       "update\tAnna\tAnna B.\n"
                       "1 event added to events.dat\n"
                       "1 event updated in events.dat\n"
                       "To the calendar folder: 2 items written.\n");
    // The update leaves Anna's record in first place, and the new event goes to the end.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Anna B.", "Rent", "Bert"}));
    // Anna B. keeps her UID and file; Bert has his own.
    const auto after = Files(folder);
    EXPECT_EQ(after.size(), 3u);
    // This has to end the test on failure, as at() below throws for a name that is not in the map.
    ASSERT_TRUE(after.count(anna));
    EXPECT_NE(after.at(anna).find("SUMMARY:Anna B."), std::string::npos);
    EXPECT_NE(after.at(anna).find("UID:" + uid), std::string::npos);
}

} // namespace
