// The save protocol of the three data files against another program that replaces the file
// at the worst moments, and against links planted by another user.

#include "core/atomic_file.h"
#include "core/data_file.h"
#include "core/save_kills.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "settings/settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

int EntriesIn(const fs::path& dir) {
    return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::string FdPath(int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// Another program's replacement of the data file (a copy renamed over it, as sync programs
// do), made once at a chosen moment of a save. Optionally the data directory refuses new
// files, as a read-only one does for a user (tests run as root, who may write anywhere).
class RacingWriter : public FileWriter {
public:
    enum class When {
        kNewFileFsync, // while the new file is flushed: after the read, before the exchange
        kExchange,     // at the exchange itself
        kInPlaceFsync, // while a file written in place is flushed
    };
    RacingWriter(When when, std::string file, std::string theirs, bool refuse_new_files = false)
        : when_(when), file_(std::move(file)), theirs_(std::move(theirs)),
          refuse_(refuse_new_files) {}

    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if (refuse_ && (flags & O_CREAT) &&
            fs::path(PathAt(dir, name)).parent_path() == fs::path(file_).parent_path()) {
            errno = EACCES;
            return -1;
        }
        return FileWriter::OpenAt(dir, name, flags, mode);
    }
    int Fsync(int fd) override {
        const std::string path = FdPath(fd);
        const std::string temp_start = "." + fs::path(file_).filename().string() + ".quillane-";
        if ((when_ == When::kNewFileFsync &&
             fs::path(path).filename().string().starts_with(temp_start)) ||
            (when_ == When::kInPlaceFsync && path == file_))
            Replace();
        return FileWriter::Fsync(fd);
    }
    int RenameAt(int dir, const char* from, const char* to, unsigned flags) override {
        if (when_ == When::kExchange && (flags & RENAME_EXCHANGE))
            Replace();
        return FileWriter::RenameAt(dir, from, to, flags);
    }

    bool replaced = false;

private:
    void Replace() {
        if (replaced)
            return;
        replaced = true;
        const std::string copy = fs::path(file_).parent_path() / "sync-copy.tmp";
        WriteBytes(copy, theirs_);
        ASSERT_EQ(::rename(copy.c_str(), file_.c_str()), 0);
    }

    When when_;
    std::string file_;
    std::string theirs_;
    bool refuse_;
};

std::vector<std::string> NamesIn(const Events& list) {
    std::vector<std::string> names;
    for (const auto& e : list)
        names.emplace_back(e->name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> EventNamesOf(const std::string& bytes) {
    EventsFile decoder("unused");
    Events list;
    decoder.Decode(bytes, &list);
    return NamesIn(list);
}

std::string EventBytes(std::initializer_list<const char*> names) {
    EventsFile encoder("unused");
    Events list;
    int day = 1;
    for (const char* name : names)
        list.Add(MakeEvent(R::kYearly, day++, 3, 1980, 14, name, "Birthday"));
    return encoder.Encode(list);
}

// One kind of data file, as a save race sees it: the file as both sides started from it, the
// change made here, the other program's version, and what the saved file must hold.
struct FileKind {
    const char* name;
    const char* file;
    std::string base;
    std::function<std::string()> theirs;
    // Reads the file, makes the change here, saves with writer: the save's result.
    std::function<int(FileWriter&, bool* merged)> change_and_save;
    // The saved file holds both changes.
    std::function<void(const std::string& saved)> check;
};

std::vector<FileKind> Kinds() {
    std::vector<FileKind> kinds;
    kinds.push_back(
        {"events.dat", "events.dat", EventBytes({"Anna", "Bert"}),
         [] {
             return EventBytes({"Anna", "Bert", "Dora"});
         },
         [](FileWriter& writer, bool* merged) {
             EventsFile file("events.dat");
             Events list;
             list.SetFile(&file);
             file.ReadFile(&list);
             list.Add(MakeEvent(R::kYearly, 9, 9, 1990, 14, "Carl", "Birthday"));
             const int written = file.WriteFile(&list, writer);
             *merged = file.merged_elsewhere;
             EXPECT_EQ(NamesIn(list), (std::vector<std::string>{"Anna", "Bert", "Carl", "Dora"}));
             return written;
         },
         [](const std::string& saved) {
             EXPECT_EQ(EventNamesOf(saved),
                       (std::vector<std::string>{"Anna", "Bert", "Carl", "Dora"}));
         }});
    const std::string table = ReadBytes(QUILLANE_HOLIDAY_TABLE);
    kinds.push_back({"holidays.dat", "holidays.dat", table,
                     [table] {
                         // The other side gave the second holiday 30 days' notice.
                         HolidayClass other;
                         other.Decode(table);
                         other.Holidays[1].notify_days = 30;
                         return other.Encode();
                     },
                     [](FileWriter& writer, bool* merged) {
                         HolidayClass holidays;
                         holidays.Holidays[0].enabled = holidays.Holidays[0].enabled ? 0 : 1;
                         const int written = holidays.SaveFile(writer);
                         *merged = holidays.merged_elsewhere;
                         return written;
                     },
                     [table](const std::string& saved) {
                         HolidayClass before, after;
                         before.Decode(table);
                         after.Decode(saved);
                         EXPECT_EQ(after.num_holidays, before.num_holidays);
                         EXPECT_NE(after.Holidays[0].enabled, before.Holidays[0].enabled);
                         EXPECT_EQ(after.Holidays[1].notify_days, 30);
                     }});
    kinds.push_back(
        {"quillane.ini", "quillane.ini", "sortby=1\r\nsoundfile=a.wav\r\nsoundenabled=1\r\n",
         [] { return std::string("sortby=1\r\nsoundfile=b.wav\r\nsoundenabled=1\r\n"); },
         [](FileWriter& writer, bool* merged) {
             ConfigDataStruct config;
             Read_ini(&config);
             config.sortby = 2;
             const int written = Write_ini(&config, writer);
             *merged = config.merged_elsewhere;
             return written;
         },
         [](const std::string& saved) {
             EXPECT_EQ(saved, "sortby=2\r\nsoundfile=b.wav\r\nsoundenabled=1\r\n");
         }});
    return kinds;
}

// A replacement that lands after the save read the file and before its new file took the
// name is merged, never written over, and the save says so; nothing is left beside the file.
TEST(SaveRace, AReplacementJustBeforeTheExchangeIsMergedNotLost) {
    const struct {
        const char* name;
        RacingWriter::When when;
        bool read_only_dir;
    } moments[] = {
        {"during the new file's fsync", RacingWriter::When::kNewFileFsync, false},
        {"during the exchange", RacingWriter::When::kExchange, false},
        {"during an in-place write's fsync", RacingWriter::When::kInPlaceFsync, true},
    };
    for (const FileKind& kind : Kinds()) {
        for (const auto& moment : moments) {
            SCOPED_TRACE(std::string(kind.name) + ", " + moment.name);
            TempDir state, dir;
            ScopedEnv state_env("XDG_STATE_HOME", state.path().c_str());
            WorkingDir cwd(dir.path());
            WriteBytes(kind.file, kind.base);
            RacingWriter writer(moment.when, dir.File(kind.file), kind.theirs(),
                                moment.read_only_dir);
            bool merged = false;
            EXPECT_EQ(kind.change_and_save(writer, &merged), 1);
            EXPECT_TRUE(writer.replaced);
            EXPECT_TRUE(merged);
            kind.check(ReadBytes(kind.file));
            EXPECT_EQ(EntriesIn(dir.path()), 1);
        }
    }
}

// Two programs saving one events.dat at once, each through the protocol, each adding and
// deleting its own events at random moments: at the end the file holds exactly what both
// meant, none lost, none brought back.
TEST(SaveRace, TwoWritersAtRandomEndWithExactlyTheirEvents) {
    TempDir state, dir;
    ScopedEnv state_env("XDG_STATE_HOME", state.path().c_str());
    WorkingDir cwd(dir.path());
    WriteBytes("events.dat", EventBytes({"Base1", "Base2", "Base3"}));
    constexpr int kSaves = 150;
    const auto writer_process = [&](char who, unsigned seed, int report) {
        std::minstd_rand random(seed);
        EventsFile file("events.dat");
        Events list;
        list.SetFile(&file);
        file.ReadFile(&list);
        std::set<std::string> mine;
        int failed = 0;
        for (int i = 0; i < kSaves; ++i) {
            if (random() % 3 == 0)
                file.Reload(&list); // as the window's folder watch does
            if (!mine.empty() && random() % 4 == 0) {
                auto victim = mine.begin();
                std::advance(victim, static_cast<long>(random() % mine.size()));
                const std::string gone = *victim;
                list.DestroyIf([&](const Event& e) { return e.name == gone; });
                mine.erase(victim);
            } else {
                const std::string name = std::string(1, who) + std::to_string(i);
                list.Add(MakeEvent(R::kYearly, 1 + i % 28, 1 + i % 12, 1970, 14, name, "Birthday"));
                mine.insert(name);
            }
            failed += file.WriteFile(&list) == 0;
            ::usleep(static_cast<useconds_t>(random() % 700));
        }
        std::string out;
        for (const std::string& name : mine)
            out += name + "\n";
        out += "failed " + std::to_string(failed) + "\n";
        (void)!::write(report, out.data(), out.size());
        std::_Exit(0);
    };
    int pipes[2][2];
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(::pipe(pipes[c]), 0);
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            ::close(pipes[c][0]);
            writer_process(c == 0 ? 'A' : 'B', 1000u + static_cast<unsigned>(c), pipes[c][1]);
        }
        ::close(pipes[c][1]);
    }
    std::set<std::string> expected = {"Base1", "Base2", "Base3"};
    int failed = 0;
    for (int c = 0; c < 2; ++c) {
        std::string report;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipes[c][0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<std::size_t>(n));
        ::close(pipes[c][0]);
        int status = 0;
        ASSERT_EQ(::waitpid(children[c], &status, 0), children[c]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::size_t at = 0;
        for (std::size_t end; (end = report.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = report.substr(at, end - at);
            if (line.starts_with("failed "))
                failed += std::stoi(line.substr(7));
            else
                expected.insert(line);
        }
    }
    const std::vector<std::string> saved = EventNamesOf(ReadBytes("events.dat"));
    const std::set<std::string> got(saved.begin(), saved.end());
    int lost = 0, resurrected = 0;
    for (const std::string& name : expected)
        lost += got.count(name) == 0;
    for (const std::string& name : got)
        resurrected += expected.count(name) == 0;
    EXPECT_EQ(saved.size(), got.size()) << "an event saved twice";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(resurrected, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(EntriesIn(dir.path()), 1);
    std::printf("%d saves by two writers: %d lost, %d resurrected, %d failed\n", 2 * kSaves, lost,
                resurrected, failed);
}

// A save whose in-place write broke off leaves a journal; the next reload finishes that
// write instead of reading the torn file as another program's change (which would bring in
// copies of events), and the save that follows stores the list as it is.
TEST(SaveRace, AReloadAfterATornInPlaceSaveFinishesItInsteadOfMerging) {
    TempDir state, dir;
    ScopedEnv state_env("XDG_STATE_HOME", state.path().c_str());
    WorkingDir cwd(dir.path());
    const std::string path = dir.File("events.dat");
    // Refuses new files in the data directory; the in-place write of the file breaks off with
    // EIO after 162 bytes.
    class TearingWriter : public FileWriter {
    public:
        explicit TearingWriter(std::string file) : file_(std::move(file)) {}
        int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
            const std::string at = PathAt(dir_fd, name);
            if ((flags & O_CREAT) && fs::path(at).parent_path() == fs::path(file_).parent_path()) {
                errno = EACCES;
                return -1;
            }
            const int fd = FileWriter::OpenAt(dir_fd, name, flags, mode);
            if (at == file_)
                fd_ = fd;
            return fd;
        }
        ssize_t Write(int fd, const void* data, std::size_t size) override {
            if (fd != fd_)
                return FileWriter::Write(fd, data, size);
            if (torn_)
                return errno = EIO, -1;
            torn_ = true;
            return FileWriter::Write(fd, data, std::min<std::size_t>(size, 162));
        }

    private:
        std::string file_;
        int fd_ = -1;
        bool torn_ = false;
    };
    WriteBytes("events.dat", EventBytes({"Anna", "Bert", "Carl"}));
    EventsFile file("events.dat");
    Events list;
    list.SetFile(&file);
    file.ReadFile(&list);
    for (const auto& e : list)
        if (std::string(e->name) == "Bert")
            std::snprintf(e->name, sizeof e->name, "%s", "Bertha");
    TearingWriter tearing(path);
    EXPECT_EQ(file.WriteFile(&list, tearing), 0);
    EXPECT_EQ(file.write_error, EIO);
    ASSERT_NE(ReadBytes("events.dat"), EventBytes({"Anna", "Bert", "Carl"})); // torn

    EXPECT_FALSE(file.Reload(&list));
    EXPECT_FALSE(file.merged_elsewhere);
    EXPECT_EQ(NamesIn(list), (std::vector<std::string>{"Anna", "Bertha", "Carl"}));
    EXPECT_EQ(EventNamesOf(ReadBytes("events.dat")),
              (std::vector<std::string>{"Anna", "Bertha", "Carl"}));
    EXPECT_EQ(file.WriteFile(&list), 1);
    EXPECT_FALSE(file.merged_elsewhere);
    EXPECT_EQ(EventNamesOf(ReadBytes("events.dat")),
              (std::vector<std::string>{"Anna", "Bertha", "Carl"}));
    EXPECT_TRUE(fs::is_empty(state.path() / "quillane"));

    // The same torn file met by a save, not a reload: the write is finished first, and the
    // save goes on from it.
    TearingWriter tearing_again(path);
    list.Add(MakeEvent(R::kYearly, 4, 4, 1990, 14, "Dora", "Birthday"));
    EXPECT_EQ(file.WriteFile(&list, tearing_again), 0);
    EXPECT_EQ(file.WriteFile(&list), 1);
    EXPECT_FALSE(file.merged_elsewhere);
    EXPECT_EQ(EventNamesOf(ReadBytes("events.dat")),
              (std::vector<std::string>{"Anna", "Bertha", "Carl", "Dora"}));
}

// Links in the data directory: followed where only the user could have made them, refused
// (never read, never written through) where another user could have planted them.
TEST(SaveLinks, ALinkAnotherUserCouldHavePlantedIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a link of another user's";
    constexpr uid_t kOther = 65534;
    TempDir home, shared;
    const std::string notes = home.File("notes.txt");
    WriteBytes(notes, "my notes\n");
    const struct {
        const char* name;
        mode_t dir_mode;
        uid_t dir_owner;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky folder anyone may write", 01777, 0, kOther, false},
        {"another user's link in a folder anyone may write", 0777, 0, kOther, false},
        {"another user's link in a folder of the group's", 0775, 0, kOther, false},
        {"a link of the owner of a folder only the owner may write", 0755, kOther, kOther, true},
        {"another user's link in a folder only its owner may write", 0755, 0, kOther, false},
        {"the user's own link in a folder anyone may write", 01777, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(notes, "my notes\n");
        const fs::path folder = shared.path() / "data";
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::string link = (folder / "events.dat").string();
        fs::create_symlink(notes, link);
        ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.dir_owner, c.dir_owner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.dir_mode), 0);

        EventsFile file(link.c_str());
        Events list;
        list.SetFile(&file);
        file.ReadFile(&list);
        list.Add(MakeEvent(R::kYearly, 1, 1, 1990, 14, "Anna", "Birthday"));
        const int written = file.WriteFile(&list);
        if (c.followed) {
            EXPECT_EQ(written, 1);
            EXPECT_EQ(EventNamesOf(ReadBytes(notes)).size(), 1u);
        } else {
            EXPECT_EQ(list.file_not_found, 1);
            EXPECT_EQ(written, 0);
            EXPECT_EQ(file.problem, DataFileProblem::kLinkRefused);
            EXPECT_EQ(ReadBytes(notes), "my notes\n");
        }
        EXPECT_TRUE(fs::is_symlink(link));
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
}

// The user's own data folder linked to a synced folder elsewhere (and the file linked in
// turn): read and saved through the links, which stay links.
TEST(SaveLinks, TheUsersOwnLinksToASyncedFolderKeepWorking) {
    TempDir home;
    const fs::path synced = home.path() / "Sync" / "quillane";
    fs::create_directories(synced);
    WriteBytes((synced / "real-events.dat").string(), EventBytes({"Anna"}));
    fs::create_symlink("real-events.dat", synced / "events.dat");
    fs::create_directory_symlink(synced, home.path() / "data");
    ASSERT_EQ(::chmod(home.path().c_str(), 0700), 0);
    WorkingDir cwd(home.path() / "data");
    EventsFile file("events.dat");
    Events list;
    list.SetFile(&file);
    file.ReadFile(&list);
    ASSERT_EQ(NamesIn(list), std::vector<std::string>{"Anna"});
    list.Add(MakeEvent(R::kYearly, 2, 2, 1990, 14, "Bert", "Birthday"));
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_EQ(EventNamesOf(ReadBytes((synced / "real-events.dat").string())),
              (std::vector<std::string>{"Anna", "Bert"}));
    EXPECT_TRUE(fs::is_symlink(synced / "events.dat"));
    EXPECT_TRUE(fs::is_symlink(home.path() / "data"));
    EXPECT_EQ(EntriesIn(synced), 2);
}

} // namespace

namespace {

// A file's bytes as the data itself, for saves that merge nothing.
class BytesFormat : public DataFileFormat {
public:
    std::string data;
    std::string Encode() override { return data; }
    bool ChangedSince(std::string_view base) override { return data != base; }
    void Take(std::string_view bytes) override { data = bytes; }
    void Merge(std::string_view, std::string_view) override {}
};

// kill -9 at random moments of saves, in a directory that takes new files (the exchange) and
// in one that refuses them (in place, through the journal); after each kill, what start-up
// does (finish the journals, remove the dead writer's new files) must leave one whole content
// or the other and nothing beside it. QUILLANE_KILL_ROUNDS sets the kills per path (200).
TEST(SaveKills, KillsDuringSavesLeaveTheOldOrTheNewContentOnBothPaths) {
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "exchanged");
        TempDir state, dir;
        ScopedEnv state_env("XDG_STATE_HOME", state.path().c_str());
        const std::string path = dir.File("data.dat");
        SaveKiller kills(in_place ? 777 : 555);
        const std::string &a = kills.a, &b = kills.b;
        WriteBytes(path, a);
        int left_behind = 0;
        const auto save = [&] {
            RacingWriter refusing(RacingWriter::When::kExchange, path, "", in_place);
            FileWriter plain;
            DataFile file(path, {1 << 20, true});
            BytesFormat format;
            std::string bytes;
            file.Read(&bytes);
            format.data = bytes;
            for (bool next_b = bytes != b;; next_b = !next_b) {
                format.data = next_b ? b : a;
                if (!file.Save(format, in_place ? static_cast<FileWriter&>(refusing) : plain))
                    std::_Exit(1);
            }
        };
        const auto recover = [&] {
            left_behind += EntriesIn(dir.path()) - 1;
            CompleteInterruptedSaves();
            RemoveStaleTempFiles(dir.path().string());
        };
        ASSERT_NO_FATAL_FAILURE(kills.Run(path, save, recover, [&](int round) {
            ASSERT_EQ(EntriesIn(dir.path()), 1) << "round " << round;
            ASSERT_TRUE(!fs::exists(state.path() / "quillane") ||
                        fs::is_empty(state.path() / "quillane"))
                << "round " << round;
        }));
        std::printf("%s: %d kills, %d files torn at the kill, %d new files left by the kill, "
                    "0 torn or left after start-up\n",
                    in_place ? "in place" : "exchanged", kills.rounds, kills.torn_at_kill,
                    left_behind);
    }
}

} // namespace
