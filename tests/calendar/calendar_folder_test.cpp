// The calendar folder: the UID map, both steps, and what each leaves alone.

#include "calendar/calendar_folder.h"

#include "core/crt.h"
#include "events/events.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// An item as a phone's calendar (through the sync program) writes it.
std::string PhoneItem(const std::string& uid, const std::string& summary,
                      const std::string& dtstart = "19800512",
                      const std::string& rrule = "FREQ=YEARLY", const std::string& extra = "") {
    // Lines end in CRLF, as iCalendar text has them, and FileOf relies on that when it searches.
    // With the defaults left alone, PhoneItem("phone-1", "Carla", "19750318") is an all-day item
    // on 18 March 1975 that repeats yearly.
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\n"
                       "UID:" +
                       uid + "\r\nDTSTAMP:20240101T101010Z\r\nDTSTART;VALUE=DATE:" + dtstart +
                       "\r\n";
    // An empty rrule leaves the RRULE line out, which makes the item a single event; the Trip item
    // needs this.
    if (!rrule.empty())
        text += "RRULE:" + rrule + "\r\n";
    // extra goes in unaltered before END:VEVENT, so a caller must end its own lines with CRLF, as
    // the VALARM blocks below do.
    text += "SUMMARY:" + summary + "\r\n" + extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    return text;
}

// The notice days an item's alarms mean, as the import reads them; -1 for no one event.
int NoticeDaysOf(const std::string& item) {
    // The import runs against an empty list, so nothing in it can count as a duplicate and a
    // readable item lands in added. The -1 for zero or several events cannot be confused with the
    // 7 and 2 the tests expect.
    const ImportResult r = ImportCalendar(item, Events());
    return r.added.size() == 1 ? r.added[0]->days : -1;
}

// Fixture that gives a test its own data directory, calendar folder and environment. Member order
// matters: root comes first because the paths are built from it, and state comes before state_env,
// which takes its characters. Destruction runs in reverse, so the environment overrides end before
// the directory object does.
class CalendarFolderTest : public ::testing::Test {
protected:
    TempDir root;
    std::string data = root.File("data");
    std::string folder = root.File("folder");
    std::string state = root.File("state");
    // The map is kept under this directory (the first test finds it in its quillane subdirectory),
    // so tests neither see the user's own map nor leave one there.
    ScopedEnv state_env{"XDG_STATE_HOME", state.c_str()};
    ScopedEnv config_env{"XDG_CONFIG_HOME", root.File("config").c_str()};
    ScopedEnv home_env{"HOME", root.File("home").c_str()};

    void SetUp() override {
        // Just the data and calendar directories are made here; state, config and home are left as
        // paths.
        fs::create_directories(data);
        fs::create_directories(folder);
    }

    // events.dat with these events.
    void SaveEvents(std::vector<std::unique_ptr<Event>> list) {
        // Takes over the events and replaces events.dat as a whole, so SaveEvents({}) stands for
        // everything being deleted by a program that never calls the folder's hooks. The ASSERT
        // leaves this helper when it fails; it does not stop the calling test.
        Events events;
        for (auto& e : list)
            events.Add(std::move(e));
        EventsFile file((data + "/events.dat").c_str());
        ASSERT_EQ(file.WriteFile(&events), 1);
    }

    // A program's view: events.dat read, as the window or quillane-list holds it.
    struct Program {
        // Declared before events because events is given a raw pointer to it in Load. Members are
        // destroyed in reverse order, so the list goes while the file object still exists.
        std::unique_ptr<EventsFile> file;
        Events events;
    };
    std::unique_ptr<Program> Load() {
        // Built on the heap so that the addresses handed to SetFile and to the calendar stay put
        // when the pointer is returned. Two calls give two independent lists, which is how tests
        // play two programs at work on one events.dat.
        auto p = std::make_unique<Program>();
        p->file = std::make_unique<EventsFile>((data + "/events.dat").c_str());
        p->events.SetFile(p->file.get());
        p->file->ReadFile(&p->events);
        return p;
    }

    // Reads events.dat anew on each call and, unless a calendar is passed, uses a new
    // CalendarFolder. A plain Sync() therefore behaves like a separate process that knows nothing
    // but what is on disk: events.dat, the folder and the map. A list the test already holds is
    // not updated by it.
    FolderReport Sync(CalendarFolder* calendar = nullptr) {
        CalendarFolder own(folder, data);
        const auto p = Load();
        return (calendar ? calendar : &own)->Sync(&p->events, p->file.get());
    }

    // The names of the events in events.dat, sorted.
    std::vector<std::string> Names() {
        // Reads from disk, so changes in a list that was not saved do not show. Copies keep their
        // repeated names, as in "Rent", "Rent".
        const auto p = Load();
        std::vector<std::string> names;
        for (const auto& e : p->events)
            names.emplace_back(TextOf(e->name));
        std::sort(names.begin(), names.end());
        return names;
    }

    // The folder's files and their bytes.
    std::map<std::string, std::string> Files() const {
        // Takes in every directory entry, dot files and non-items too, so comparing two of these
        // maps shows stray files as well as changed bytes.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files[entry.path().filename().string()] = ReadBytes(entry.path().string());
        return files;
    }

    // The file whose item is summary.
    std::string FileOf(const std::string& summary) const {
        // The line ends on both sides make this a match of the whole summary: "Dora" does not find
        // "Dora Here". Among copies with the same summary, the first file name in sorted order
        // wins.
        for (const auto& [name, bytes] : Files())
            if (bytes.find("\r\nSUMMARY:" + summary + "\r\n") != std::string::npos)
                return name;
        // An empty string means no such item; tests use it to show that an old name is gone from
        // the folder.
        return {};
    }

    std::string MapFile() const { return CalendarFolder(folder, data).MapPath(); }
};

// Turns literals into the type Names() returns. The names must be given in sorted order, since
// Names() sorts its own.
std::vector<std::string> V(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

TEST_F(CalendarFolderTest, FirstFillWritesAnItemPerEnabledEventEachCopyWithAUidOfItsOwn) {
    std::vector<std::unique_ptr<Event>> list;
    // The date is given day first: 12, 5, 1980 is 12 May 1980, the 19800512 that other tests write
    // for Dora. The number after it is the notice days.
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    // The two Rent events are equal in every argument, so nothing but the UIDs can keep their
    // items apart.
    list.push_back(MakeEvent(R::kMonthly, 1, 0, 0, 3, "Rent", "Bill"));
    list.push_back(MakeEvent(R::kMonthly, 1, 0, 0, 3, "Rent", "Bill"));
    auto off = MakeEvent(R::kOnce, 3, 4, 2030, 5, "Off", "Meeting");
    off->disable = 1;
    list.push_back(std::move(off));
    SaveEvents(std::move(list));

    const FolderReport first = Sync();
    EXPECT_TRUE(first.errors.empty()) << FolderSummary(first);
    // Dora and the two Rents make three. The disabled event gets no item, and as nothing came in
    // from the folder, events_changed stays false.
    EXPECT_EQ(first.written, 3);
    EXPECT_FALSE(first.events_changed);
    EXPECT_EQ(FolderSummary(first), "To the calendar folder: 3 items written.");
    const auto files = Files();
    ASSERT_EQ(files.size(), 3u);
    for (const auto& [name, bytes] : files) {
        // "<UID>.ics", the UID a random UUID, and the item holds it.
        const std::string uid = name.substr(0, name.size() - 4);
        // A UUID in text form is 36 characters, grouped 8-4-4-4-12 with hyphens. Index 14 (8 + 1 +
        // 4 + 1) starts the third group, whose first digit is the version: 4 for a random one.
        EXPECT_EQ(uid.size(), 36u) << name;
        EXPECT_EQ(uid[14], '4') << name;
        EXPECT_NE(bytes.find("\r\nUID:" + uid + "\r\n"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("SUMMARY:Off"), std::string::npos);
    }
    // Each item means its event again: the folder read back adds nothing.
    EXPECT_TRUE(Sync().Nothing());
    EXPECT_EQ(Files(), files);
    // The disabled event is missing from the folder, yet it must stay in events.dat.
    EXPECT_EQ(Names(), V({"Dora", "Off", "Rent", "Rent"}));

    // The map: private, in the state directory, one line per item.
    const std::string map = MapFile();
    EXPECT_EQ(fs::path(map).parent_path(), fs::path(state) / "quillane");
    struct stat st {};
    ASSERT_EQ(::stat(map.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = ReadBytes(map);
    EXPECT_TRUE(text.starts_with("quillane calendar folder map 1\ndata\t"));
    // Seven lines: one for each of the three items and four around them, among them the two
    // checked above and the "end" line that the damaged map test cuts off.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 3 + 1);
}

// Few descriptors to spare, as a process that holds many open: a step's batch of items, which
// holds two for each until it is flushed, is flushed early instead of failing its items.
TEST_F(CalendarFolderTest, AStepShortOfDescriptorsStillWritesEveryItemAndLeavesNothingBehind) {
    // At two descriptors an item, 40 items in one batch would need 80, far more than the dozen or
    // so that short_step leaves.
    constexpr int kEvents = 40;
    std::vector<std::unique_ptr<Event>> list;
    // The remainders keep every date valid: days run from 1 to 28, which every month has, and
    // months from 1 to 12. Names P0 to P39 are distinct, so FileOf can tell the items apart.
    for (int i = 0; i < kEvents; ++i)
        list.push_back(
            MakeEvent(R::kYearly, 1 + i % 28, 1 + i % 12, 1980, 7, "P" + std::to_string(i), "B"));
    SaveEvents(std::move(list));
    const auto p = Load();
    CalendarFolder calendar(folder, data);
    // The folder started empty, so a dot file in it could only have been left by a step.
    const auto no_dot_files = [&] {
        for (const auto& [name, bytes] : Files())
            if (name[0] == '.')
                return false;
        return true;
    };
    // What the map names is there, holding that item, and nothing else is.
    const auto map_matches_files = [&] {
        const auto files = Files();
        // Equal counts plus every known UID found among the files means that, with distinct UIDs,
        // no file is missing from the map either.
        const std::vector<KnownUid> known = calendar.KnownUids();
        if (known.size() != files.size())
            return false;
        for (const KnownUid& k : known) {
            const auto file = files.find(k.uid + ".ics");
            if (file == files.end() ||
                file->second.find("\r\nUID:" + k.uid + "\r\n") == std::string::npos)
                return false;
        }
        return true;
    };
    const auto short_step = [&](auto step) {
        // The count includes the descriptor the directory iterator itself holds, which is closed
        // again before the step runs. With 5 counted, the limit becomes 17 and 4 remain in use, so
        // about 13 are free if the open numbers have no gaps.
        int open = 0;
        for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd"))
            ++open;
        rlimit old{};
        ::getrlimit(RLIMIT_NOFILE, &old);
        // Just the soft limit is lowered. The hard limit stays as it was, so a process without
        // privileges may raise the soft one again afterwards.
        rlimit limit = old;
        limit.rlim_cur = static_cast<rlim_t>(open + 12);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        // The old limit is put back before the report is returned, so the checks that follow,
        // which open files themselves, do not run short.
        const FolderReport report = step();
        ::setrlimit(RLIMIT_NOFILE, &old);
        return report;
    };

    // The first fill: every item new.
    const FolderReport fill = short_step([&] { return calendar.Sync(&p->events, p->file.get()); });
    EXPECT_TRUE(fill.errors.empty()) << FolderSummary(fill);
    EXPECT_EQ(fill.written, kEvents);
    EXPECT_EQ(Files().size(), static_cast<std::size_t>(kEvents));
    EXPECT_TRUE(no_dot_files());
    EXPECT_TRUE(map_matches_files());

    // Every event modified: every item rewritten in its place.
    for (int i = 0; i < kEvents; ++i) {
        Event* e = p->events[i];
        // Modified needs the event as it was and as it is now, so the copy has to be taken before
        // the name changes.
        const Event before = *e;
        CopyText(e->name, ("Q" + std::to_string(i)).c_str());
        calendar.Modified(before, *e);
    }
    // All 40 hooks run before a single save and a single folder write, so this step too has 40
    // items to write in one go.
    ASSERT_EQ(p->file->WriteFile(&p->events), 1);
    const FolderReport modify = short_step([&] { return calendar.WriteFolder(p->events); });
    EXPECT_TRUE(modify.errors.empty()) << FolderSummary(modify);
    EXPECT_EQ(modify.written, kEvents);
    EXPECT_EQ(Files().size(), static_cast<std::size_t>(kEvents));
    // With the file count still 40, the new name present and the old one absent, the items were
    // replaced and not added beside the old ones.
    EXPECT_FALSE(FileOf("Q39").empty());
    EXPECT_TRUE(FileOf("P39").empty());
    EXPECT_TRUE(no_dot_files());
    EXPECT_TRUE(map_matches_files());
}

TEST_F(CalendarFolderTest, AFileIsWrittenOnlyWhenItsEventChanges) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    list.push_back(MakeEvent(R::kOnce, 3, 4, 2030, 5, "Dentist", "Meeting"));
    SaveEvents(std::move(list));
    ASSERT_EQ(Sync().written, 2);
    struct stat before {};
    ASSERT_EQ(::stat((folder + "/" + FileOf("Dora")).c_str(), &before), 0);
    // Both days lie after the Dentist's single date in 2030 and many years into Dora's yearly
    // repeat. If an item's text depended on today's date, one of these steps would write it again.
    for (const TDate day : {TDate(2, 1, 2031), TDate(1, 3, 2040)}) {
        FixedToday today(day);
        const FolderReport again = Sync();
        EXPECT_TRUE(again.Nothing()) << FolderSummary(again);
    }
    struct stat after {};
    ASSERT_EQ(::stat((folder + "/" + FileOf("Dora")).c_str(), &after), 0);
    // Replacing a file by renaming a new one over it would change the inode, and writing into it
    // would change the modification time, so the two checks cover both ways of writing.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(CalendarFolderTest, ModifyKeepsTheUidAChangeWithoutTheHookIsAnItemDeletedAndAdded) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    list.push_back(MakeEvent(R::kYearly, 1, 2, 1970, 14, "Emil", "Birthday"));
    SaveEvents(std::move(list));
    CalendarFolder calendar(folder, data);
    auto p = Load();
    // Start has to have filled the folder by the time it returns, as the file names are looked up
    // right after it.
    calendar.Start(&p->events, p->file.get());
    const std::string dora = FileOf("Dora"), emil = FileOf("Emil");

    // The window's Modify: the hook, the save, the write.
    Event* e = p->events[0];
    const Event before = *e;
    CopyText(e->name, "Dorothea");
    e->days = 7;
    // This ties the new value to the UID of the old one. It has to come after the fields are
    // changed and before WriteFolder, which would otherwise see one event gone and another new.
    calendar.Modified(before, *e);
    ASSERT_EQ(p->file->WriteFile(&p->events), 1);
    const FolderReport modified = calendar.WriteFolder(p->events);
    EXPECT_EQ(modified.written, 1);
    EXPECT_EQ(modified.files_removed, 0);
    // The file is named after the UID, so the same file name for the new summary shows that the
    // UID was kept.
    EXPECT_EQ(FileOf("Dorothea"), dora);
    EXPECT_EQ(NoticeDaysOf(ReadBytes(folder + "/" + dora)), 7);
    // Twice before the folder is written: still the one item.
    for (const char* name : {"Dora A", "Dora B"}) {
        // Dorothea becomes "Dora A" and then "Dora B" with no write between, so the folder still
        // holds Dorothea. The item is found again only if the hook follows both changes, each with
        // its own copy of the value before.
        const Event now = *e;
        CopyText(e->name, name);
        calendar.Modified(now, *e);
    }
    ASSERT_EQ(p->file->WriteFile(&p->events), 1);
    EXPECT_EQ(calendar.WriteFolder(p->events).files_removed, 0);
    EXPECT_EQ(FileOf("Dora B"), dora);

    // Another program's change (no hook): the old item goes, a new one comes.
    CopyText(p->events[1]->name, "Emilia");
    ASSERT_EQ(p->file->WriteFile(&p->events), 1);
    // A new CalendarFolder has no hook call to go by. Emil's item no longer has an event and
    // Emilia has no item, hence one file removed and one written, and two files still in the
    // folder.
    const FolderReport other = CalendarFolder(folder, data).WriteFolder(p->events);
    EXPECT_EQ(other.written, 1);
    EXPECT_EQ(other.files_removed, 1);
    EXPECT_FALSE(fs::exists(folder + "/" + emil));
    EXPECT_NE(FileOf("Emilia"), "");
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(CalendarFolderTest, DisablingRemovesTheFileAndEnablingBringsTheSameUidBack) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    SaveEvents(std::move(list));
    Sync();
    const std::string dora = FileOf("Dora");
    const std::string bytes = ReadBytes(folder + "/" + dora);
    // First round, disable 1: one file removed, none written, no file left. Second round, disable
    // 0: none removed, one written, the file back under its old name.
    for (const int disable : {1, 0}) {
        auto p = Load();
        p->events[0]->disable = static_cast<std::int16_t>(disable);
        ASSERT_EQ(p->file->WriteFile(&p->events), 1);
        // A new object in each round means the UID can come back from the map on disk alone, not
        // from memory.
        const FolderReport r = CalendarFolder(folder, data).WriteFolder(p->events);
        EXPECT_EQ(r.files_removed, disable);
        EXPECT_EQ(r.written, 1 - disable);
        EXPECT_EQ(fs::exists(folder + "/" + dora), disable == 0);
        // Nor does the folder step take the missing file as a deletion.
        EXPECT_TRUE(Sync().Nothing());
        EXPECT_EQ(Names(), V({"Dora"}));
    }
    EXPECT_EQ(ReadBytes(folder + "/" + dora), bytes);

    // Switched off, and the sync program brings the file back (the server still had it): the
    // event stays off and its file goes again.
    auto p = Load();
    p->events[0]->disable = 1;
    ASSERT_EQ(p->file->WriteFile(&p->events), 1);
    CalendarFolder(folder, data).WriteFolder(p->events);
    WriteBytes(folder + "/" + dora, bytes);
    const FolderReport back = Sync();
    EXPECT_EQ(back.files_removed, 1);
    // The UID is still in the map, so the returned file is recognised as the disabled event's item
    // and not taken for a new event.
    EXPECT_EQ(back.added, 0);
    EXPECT_FALSE(fs::exists(folder + "/" + dora));
    EXPECT_EQ(Load()->events[0]->disable, 1);
    EXPECT_TRUE(Sync().Nothing());
}

TEST_F(CalendarFolderTest, AnotherProgramsAddChangeAndRemoveReachEventsDat) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    SaveEvents(std::move(list));
    // This step fills the folder and the map, which gives the later steps a state to compare the
    // other program's changes with.
    Sync();

    // Added: the event comes, once; the file is left as the phone wrote it.
    const std::string phone = PhoneItem("phone-1", "Carla", "19750318");
    WriteBytes(folder + "/phone-1.ics", phone);
    const FolderReport added = Sync();
    EXPECT_EQ(added.added, 1);
    EXPECT_TRUE(added.events_changed);
    EXPECT_TRUE(added.events_saved);
    EXPECT_EQ(added.written, 0);
    EXPECT_EQ(FolderSummary(added), "From the calendar folder: 1 event added.");
    EXPECT_EQ(Names(), V({"Carla", "Dora"}));
    EXPECT_EQ(ReadBytes(folder + "/phone-1.ics"), phone);
    EXPECT_TRUE(Sync().Nothing());

    // Renamed there, under the same UID: the same event changes, no copy.
    const std::string dora = FileOf("Dora");
    std::string renamed_bytes = ReadBytes(folder + "/" + dora);
    // 12 is the length of "SUMMARY:Dora". If the text were not found, replace would throw, so a
    // changed item layout shows up here.
    renamed_bytes.replace(renamed_bytes.find("SUMMARY:Dora"), 12, "SUMMARY:Doris");
    ASSERT_TRUE(WriteByOtherProcess(folder + "/" + dora, renamed_bytes, false));
    const FolderReport renamed = Sync();
    EXPECT_EQ(renamed.changed, 1);
    EXPECT_EQ(renamed.written, 0);
    EXPECT_EQ(Names(), V({"Carla", "Doris"}));
    // The alarm changed there is taken too.
    WriteBytes(folder + "/phone-1.ics",
               PhoneItem("phone-1", "Carla", "19750318", "FREQ=YEARLY",
                         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P3D\r\nEND:VALARM\r\n"));
    EXPECT_EQ(Sync().changed, 1);
    // Index 1 is Carla in the order of events.dat, which differs from the sorted order of Names(),
    // where she comes first.
    EXPECT_EQ(Load()->events[1]->days, 3);

    // Removed there: the event goes.
    fs::remove(folder + "/phone-1.ics");
    // Doris still has her file, so this is a single deletion and not the emptied folder that a
    // later test covers.
    const FolderReport removed = Sync();
    EXPECT_EQ(removed.removed, 1);
    EXPECT_EQ(Names(), V({"Doris"}));
    EXPECT_TRUE(Sync().Nothing());
}

TEST_F(CalendarFolderTest, CopiesAreDeletedAndChangedOneAtATime) {
    std::vector<std::unique_ptr<Event>> list;
    for (int i = 0; i < 3; ++i)
        list.push_back(MakeEvent(R::kMonthly, 1, 0, 0, 3, "Rent", "Bill"));
    SaveEvents(std::move(list));
    Sync();
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Files())
        names.push_back(name);
    ASSERT_EQ(names.size(), 3u);
    // The names are random UUIDs, so which copy sorts first is chance; as the three events are
    // equal it makes no difference. One is deleted, one renamed and one left alone, and the step
    // must match them by UID to end with one Lease and one Rent.
    fs::remove(folder + "/" + names[0]);
    std::string changed = ReadBytes(folder + "/" + names[1]);
    changed.replace(changed.find("SUMMARY:Rent"), 12, "SUMMARY:Lease");
    WriteBytes(folder + "/" + names[1], changed);
    const FolderReport r = Sync();
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(Names(), V({"Lease", "Rent"}));
    EXPECT_TRUE(Sync().Nothing());
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(CalendarFolderTest, ChangedOnBothSidesKeepsBothVersions) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    list.push_back(MakeEvent(R::kYearly, 1, 2, 1970, 14, "Emil", "Birthday"));
    SaveEvents(std::move(list));
    CalendarFolder calendar(folder, data);
    auto p = Load();
    calendar.Start(&p->events, p->file.get());
    const std::string dora = FileOf("Dora"), emil = FileOf("Emil");

    // Dora: modified here (the hook, saved, not yet written out) and renamed there.
    const Event before = *p->events[0];
    CopyText(p->events[0]->name, "Dora Here");
    // Dora takes the route with the hook and Emil the one without, as both must end with two
    // versions kept.
    calendar.Modified(before, *p->events[0]);
    // Emil: changed here by another program (no hook) and renamed there.
    CopyText(p->events[1]->name, "Emil Here");
    ASSERT_EQ(p->file->WriteFile(&p->events), 1);
    for (const auto& [file, name] : {std::pair{dora, "Dora"}, std::pair{emil, "Emil"}}) {
        std::string bytes = ReadBytes(folder + "/" + file);
        // "SUMMARY:" is 8 characters, so for Dora 8 + 4 = 12 are replaced and the line becomes
        // "SUMMARY:Dora There".
        bytes.replace(bytes.find(std::string("SUMMARY:") + name), 8 + std::strlen(name),
                      std::string("SUMMARY:") + name + " There");
        WriteBytes(folder + "/" + file, bytes);
    }
    // This goes through the calendar that got the hook call; the fixture's plain Sync() would use
    // a new one that knows nothing of Dora's change.
    const FolderReport r = calendar.Sync(&p->events, p->file.get());
    EXPECT_EQ(r.conflicts, 2);
    EXPECT_EQ(Names(), V({"Dora Here", "Dora There", "Emil Here", "Emil There"}));
    // The folder's versions stay where they were; the program's get items of their own.
    EXPECT_EQ(FileOf("Dora There"), dora);
    EXPECT_EQ(FileOf("Emil There"), emil);
    EXPECT_EQ(Files().size(), 4u);
    EXPECT_TRUE(Sync().Nothing());
}

TEST_F(CalendarFolderTest, ItemsTheProgramCannotHoldStayUntouchedAndAreToldOnce) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    SaveEvents(std::move(list));
    Sync();
    // Four different reasons: a weekly repeat, a span from 1 to 4 January (DTEND is exclusive), a
    // daily repeat at a set hour, and a VEVENT that is never closed. The file names differ from
    // the UIDs inside, as the calendar folder may hold names of another program's choosing.
    const std::map<std::string, std::string> cannot = {
        {"yoga.ics", PhoneItem("y", "Yoga", "20240101", "FREQ=WEEKLY")},
        {"trip.ics", PhoneItem("t", "Trip", "20240101", "", "DTEND;VALUE=DATE:20240105\r\n")},
        {"standup.ics", PhoneItem("s", "Standup", "20240101", "FREQ=DAILY;BYHOUR=9")},
        {"broken.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n"},
    };
    for (const auto& [name, bytes] : cannot)
        WriteBytes(folder + "/" + name, bytes);
    // Not items: other names and dot files.
    WriteBytes(folder + "/notes.txt", PhoneItem("n", "Notes"));
    // Both items are plain yearly ones the program could hold, so it is the file name alone that
    // keeps them out of the count of four below.
    WriteBytes(folder + "/.hidden.ics", PhoneItem("h", "Hidden"));

    const FolderReport first = Sync();
    EXPECT_EQ(first.unholdable.size(), 4u);
    EXPECT_EQ(first.added, 0);
    const std::string summary = FolderSummary(first);
    EXPECT_NE(summary.find("\"Yoga\" (yoga.ics): repeats weekly."), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"Trip\" (trip.ics): it lasts more than one day."), std::string::npos)
        << summary;
    EXPECT_TRUE(summary.starts_with("Left in the calendar folder, as the program cannot hold "
                                    "them:"))
        << summary;
    // Told once; never changed nor removed, even when everything else goes.
    EXPECT_TRUE(Sync().Nothing());
    SaveEvents({});
    // The one file removed is Dora's, whose event was just deleted from events.dat.
    EXPECT_EQ(Sync().files_removed, 1);
    EXPECT_TRUE(Sync().Nothing());
    auto files = Files();
    for (const auto& [name, bytes] : cannot)
        EXPECT_EQ(files[name], bytes) << name;
    // The four items that cannot be held, notes.txt and .hidden.ics: six files, with Dora's gone.
    EXPECT_EQ(files.size(), cannot.size() + 2);
    EXPECT_EQ(Names(), V({}));
}

TEST_F(CalendarFolderTest, ADamagedMapCountsAsNoneAndLosesNeitherEventsNorFiles) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    list.push_back(MakeEvent(R::kMonthly, 1, 0, 0, 3, "Rent", "Bill"));
    list.push_back(MakeEvent(R::kMonthly, 1, 0, 0, 3, "Rent", "Bill"));
    SaveEvents(std::move(list));
    Sync();
    // The map now also lists an item the program did not write, so making the map again has to
    // cope with foreign text too.
    WriteBytes(folder + "/phone-1.ics", PhoneItem("phone-1", "Carla", "19750318"));
    Sync();
    const auto files = Files();
    const std::string map = MapFile();
    const std::string whole = ReadBytes(map);
    // The damage in turn: cut off halfway, no map at all, the closing line missing, and a first
    // line wrong in its first 8 characters while the length stays right.
    for (const std::string& damaged :
         {whole.substr(0, whole.size() / 2), std::string("garbage\n"),
          whole.substr(0, whole.rfind("end\t")), std::string(whole).replace(0, 8, "QUILLANE")}) {
        WriteBytes(map, damaged);
        const FolderReport r = Sync();
        EXPECT_EQ(r.added + r.removed + r.changed + r.written + r.files_removed, 0)
            << FolderSummary(r);
        // The two equal Rents are the hard case: with no map to say which item belongs to which,
        // each must still be paired with one file, or a copy would be added or written.
        EXPECT_EQ(Names(), V({"Carla", "Dora", "Rent", "Rent"}));
        EXPECT_EQ(Files(), files);
    }
    // The map made again knows the items: a deletion here removes the program's file.
    auto p = Load();
    p->events.DestroyIf([](const Event& e) { return TextOf(e.name) == "Dora"; });
    ASSERT_EQ(p->file->WriteFile(&p->events), 1);
    EXPECT_EQ(CalendarFolder(folder, data).WriteFolder(p->events).files_removed, 1);
    EXPECT_EQ(Files().size(), 3u);
}

TEST_F(CalendarFolderTest, AFileChangedElsewhereIsNeverRemovedNorOverwritten) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    SaveEvents(std::move(list));
    Sync();
    const std::string dora = FileOf("Dora");
    // Changed there after the last step, and deleted here before the next.
    const std::string theirs = PhoneItem(dora.substr(0, dora.size() - 4), "Dora Renamed");
    WriteBytes(folder + "/" + dora, theirs);
    SaveEvents({});
    auto p = Load();
    // WriteFolder on its own takes nothing in. It finds the event gone but the file's bytes no
    // longer those it knew, and so leaves the file.
    const FolderReport write = CalendarFolder(folder, data).WriteFolder(p->events);
    EXPECT_EQ(write.files_removed, 0);
    EXPECT_EQ(ReadBytes(folder + "/" + dora), theirs);
    // The next step takes the change in, as the merge keeps a change over a deletion.
    const FolderReport apply = Sync();
    EXPECT_EQ(apply.conflicts, 1);
    EXPECT_EQ(Names(), V({"Dora Renamed"}));
    EXPECT_EQ(ReadBytes(folder + "/" + dora), theirs);
}

// A folder emptied at once (a sync set-up gone wrong) deletes no event: the items come back
// under their UIDs. One item removed is a deletion as any other.
TEST_F(CalendarFolderTest, AFolderEmptiedAtOnceDeletesNoEvent) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    list.push_back(MakeEvent(R::kYearly, 1, 2, 1970, 14, "Emil", "Birthday"));
    SaveEvents(std::move(list));
    Sync();
    const auto files = Files();
    for (const auto& [name, bytes] : files)
        fs::remove(folder + "/" + name);
    const FolderReport r = Sync();
    EXPECT_EQ(r.removed, 0);
    EXPECT_EQ(r.written, 2);
    // The user is told through one error in the report, although the step also put both items
    // back.
    EXPECT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(Names(), V({"Dora", "Emil"}));
    EXPECT_EQ(Files(), files);
    fs::remove(folder + "/" + FileOf("Emil"));
    EXPECT_EQ(Sync().removed, 1);
    // Dora's is now the last item, so the folder ends up empty again, yet this counts as a
    // deletion. What holds deletions back is several items vanishing together, not the folder
    // being empty.
    fs::remove(folder + "/" + FileOf("Dora"));
    EXPECT_EQ(Sync().removed, 1);
    EXPECT_EQ(Names(), V({}));
}

// The window's list, read before quillane-list's step took in the phone's change: its own
// step takes events.dat in first and neither undoes that change nor makes a copy.
TEST_F(CalendarFolderTest, AStepOfAnotherProcessIsSeenByTheNext) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    list.push_back(MakeEvent(R::kYearly, 1, 2, 1970, 14, "Emil", "Birthday"));
    SaveEvents(std::move(list));
    CalendarFolder window(folder, data);
    auto p = Load();
    window.Start(&p->events, p->file.get());
    fs::remove(folder + "/" + FileOf("Emil"));
    WriteBytes(folder + "/phone-1.ics", PhoneItem("phone-1", "Carla", "19750318"));
    const FolderReport other = Sync(); // quillane-list --sync-folder
    EXPECT_EQ(other.added, 1);
    EXPECT_EQ(other.removed, 1);
    // The list in p still has Dora and Emil. Emil's missing file and the phone's new one are
    // already settled in the map and events.dat, so the step must refresh the list from there
    // before it compares.
    const FolderReport r = window.Sync(&p->events, p->file.get());
    // The list in memory changed, although no item or event was moved by this step and all counts
    // are 0.
    EXPECT_TRUE(r.events_changed);
    EXPECT_EQ(r.added + r.removed + r.changed + r.written + r.files_removed, 0) << FolderSummary(r);
    // This checks the window's own list, not the file: it now holds Carla and Dora.
    EXPECT_EQ(p->events.GetItemsInContainer(), 2);
    EXPECT_EQ(Names(), V({"Carla", "Dora"}));
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(CalendarFolderTest, AnotherWritersChangeOfEventsDatIsMergedNotLost) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    SaveEvents(std::move(list));
    Sync();
    auto p = Load(); // the window's list, with a change not saved yet
    // Three changes meet in one step: Local is in this list alone, Dentist in events.dat alone,
    // and Carla in the folder alone.
    p->events.Add(MakeEvent(R::kOnce, 9, 9, 2030, 5, "Local", "Meeting"));
    {
        auto other = Load();
        other->events.Add(MakeEvent(R::kOnce, 3, 4, 2030, 5, "Dentist", "Meeting"));
        ASSERT_EQ(other->file->WriteFile(&other->events), 1);
    }
    WriteBytes(folder + "/phone-1.ics", PhoneItem("phone-1", "Carla", "19750318"));
    const FolderReport r = CalendarFolder(folder, data).Sync(&p->events, p->file.get());
    // Carla alone counts as added, since that number is for events from the folder; Dentist came
    // by way of events.dat.
    EXPECT_EQ(r.added, 1);
    EXPECT_TRUE(r.events_saved);
    EXPECT_EQ(Names(), V({"Carla", "Dentist", "Dora", "Local"}));
    // The merged-in events reach the folder in the same step.
    EXPECT_NE(FileOf("Dentist"), "");
    EXPECT_NE(FileOf("Local"), "");
}

TEST_F(CalendarFolderTest, ALinkAnotherUserCouldHavePlantedIsNeitherReadNorWritten) {
    // Giving the link to another user takes root, so the test is skipped for an ordinary user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user's needs root to be made";
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    SaveEvents(std::move(list));
    Sync();
    const std::string dora = FileOf("Dora");
    // The folder shared (sticky, writable by all); another user swaps the item for a link to
    // a file of this user's.
    const std::string victim = root.File("victim.ics");
    // The file carries Dora's own UID with another summary. If the link were followed, the step
    // would see a change to her event and rename it.
    WriteBytes(victim, PhoneItem(dora.substr(0, dora.size() - 4), "Victim"));
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    fs::remove(folder + "/" + dora);
    fs::create_symlink(victim, folder + "/" + dora);
    // lchown sets the owner of the link itself; chown would follow it and change the file it
    // points to.
    ASSERT_EQ(::lchown((folder + "/" + dora).c_str(), 4242, 4242), 0);
    const FolderReport r = Sync();
    EXPECT_FALSE(r.errors.empty());
    // The report has an error instead of a deletion: a link in place of the item must not count as
    // the item being gone.
    EXPECT_EQ(r.changed + r.removed + r.added, 0);
    EXPECT_EQ(Names(), V({"Dora"}));
    // Modified here: still nothing written through the link.
    auto p = Load();
    CalendarFolder calendar(folder, data);
    const Event before = *p->events[0];
    CopyText(p->events[0]->name, "Dorothea");
    // The hook marks Dora's item as due for a rewrite, so WriteFolder has a reason to write to
    // that name; the file behind the link must stay the same.
    calendar.Modified(before, *p->events[0]);
    ASSERT_EQ(p->file->WriteFile(&p->events), 1);
    calendar.WriteFolder(p->events);
    EXPECT_EQ(ReadBytes(victim), PhoneItem(dora.substr(0, dora.size() - 4), "Victim"));
    EXPECT_TRUE(fs::is_symlink(folder + "/" + dora));
}

TEST_F(CalendarFolderTest, ImportByUidUpdatesTheEventInsteadOfAddingACopy) {
    std::vector<std::unique_ptr<Event>> list;
    list.push_back(MakeEvent(R::kYearly, 12, 5, 1980, 14, "Dora", "Birthday"));
    SaveEvents(std::move(list));
    CalendarFolder calendar(folder, data);
    // The fill runs on the calendar that later gets Imported and WriteFolder, so one object sees
    // the whole course of the import.
    Sync(&calendar);
    const std::string dora = FileOf("Dora");
    const std::string uid = dora.substr(0, dora.size() - 4);
    const std::vector<KnownUid> known = KnownFolderUids(folder, data);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].uid, uid);

    auto p = Load();
    // The same item again is already there; with an alarm changed elsewhere, an update.
    const std::string same = ReadBytes(folder + "/" + dora);
    // The known UID does not by itself make an update: with nothing different in the item, it
    // still counts as a duplicate.
    EXPECT_EQ(ImportCalendar(same, p->events, &known).duplicates, 1);
    const std::string alarm =
        PhoneItem(uid, "Dora", "19800512", "FREQ=YEARLY",
                  "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P2D\r\nEND:VALARM\r\n");
    ImportResult result = ImportCalendar(alarm, p->events, &known);
    ASSERT_EQ(result.updated.size(), 1u);
    EXPECT_TRUE(result.added.empty());
    // The summary writes the date month first, so 12 May appears as 05/12/1980.
    EXPECT_EQ(ImportSummary(result),
              "0 new events, 1 updated, 0 already there, 0 skipped.\nUpdated events:\n"
              "05/12/1980, Dora, yearly");
    // Without the map's UIDs it is a duplicate, as before.
    EXPECT_EQ(ImportCalendar(alarm, p->events).duplicates, 1);

    // The hook gets the result while it is still as ImportCalendar left it; AddImported is then
    // handed the same result by pointer.
    calendar.Imported(result);
    // 0 is the count of new events. The update is applied to the event already in the list, which
    // stays the only one and now has 2 days' notice.
    EXPECT_EQ(AddImported(&result, &p->events), 0);
    ASSERT_EQ(p->events.GetItemsInContainer(), 1);
    EXPECT_EQ(p->events[0]->days, 2);
    ASSERT_EQ(p->file->WriteFile(&p->events), 1);
    const FolderReport written = calendar.WriteFolder(p->events);
    EXPECT_EQ(written.written, 1);
    EXPECT_EQ(written.files_removed, 0);
    EXPECT_EQ(NoticeDaysOf(ReadBytes(folder + "/" + dora)), 2);
}

TEST(CalendarFolderConf, FolderAsQSettingsWritesIt) {
    // An empty folder means that the text gives no usable folder. The function gets the text
    // itself, so no settings file is needed.
    struct Case {
        const char* conf;
        const char* folder;
    };
    // Quotes keep commas, semicolons and leading spaces. Outside them a semicolon starts a comment
    // and a comma makes a list, which is refused. \x263a is a character code and comes out as its
    // three UTF-8 bytes. Spaces around the equals sign and CRLF line ends are accepted, while the
    // section and key must match in full: "Folders" is not "Folder".
    const Case cases[] = {
        {"[Calendar]\nFolder=/home/a/cal\n", "/home/a/cal"},
        {"[General]\nx=1\n\n[Calendar]\r\nFolder = /home/a/Kalender \xc3\xa4\r\n",
         "/home/a/Kalender \xc3\xa4"},
        {"[Calendar]\nFolder=\"/home/a/x, y; z\"\n", "/home/a/x, y; z"},
        {"[Calendar]\nFolder=\"/home/a/ lead\"\n", "/home/a/ lead"},
        {"[Calendar]\nFolder=/home/a/back\\\\slash \\\"q\\\" \\x263a\n",
         "/home/a/back\\slash \"q\" \xe2\x98\xba"},
        {"[Calendar]\nFolder=/home/a/cal ; a comment\n", "/home/a/cal"},
        {"[Calendar]\nFolder=@@/weird\n", ""}, // "@/weird": not absolute
        {"[Calendar]\nFolder=\n", ""},
        {"[Calendar]\nFolder=relative/dir\n", ""},
        {"[Other]\nFolder=/home/a/cal\n", ""},
        {"[Calendar]\nFolder=/a, /b\n", ""}, // a list
        {"[Calendar]\nFolders=/home/a/cal\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarFolderFromConf(c.conf), c.folder) << c.conf;
}

} // namespace
