#include "core/atomic_file.h"

#include "core/save_kills.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

int EntriesIn(const fs::path& dir) {
    return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The real calls, except the one chosen to fail.
class FailingWriter : public FileWriter {
public:
    enum class Fail {
        kNothing,
        kOpenOld,
        kCreateNew,
        kWriteHalfWay,
        kFsync,
        kFchmod,
        kFchown,
        kClose,
        kRename
    };
    // only_in: for kCreateNew, the directory that refuses new files; every one when empty.
    explicit FailingWriter(Fail fail, int error = EACCES, std::string only_in = "")
        : fail_(fail), error_(error), only_in_(std::move(only_in)) {}

    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        const std::string path = PathAt(dir, name);
        const bool creating = (flags & O_CREAT) != 0;
        const bool applies = only_in_.empty() || fs::path(path).parent_path() == only_in_;
        if (creating)
            created.emplace_back(path);
        if ((creating && applies && fail_ == Fail::kCreateNew) ||
            (!creating && fail_ == Fail::kOpenOld))
            return Refuse();
        return FileWriter::OpenAt(dir, name, flags, mode);
    }
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        if (fail_ != Fail::kWriteHalfWay)
            return FileWriter::Write(fd, data, size);
        if (!wrote_half_) {
            wrote_half_ = true;
            return FileWriter::Write(fd, data, size / 2);
        }
        errno = ENOSPC;
        return -1;
    }
    int Fsync(int fd) override { return fail_ == Fail::kFsync ? Refuse() : FileWriter::Fsync(fd); }
    int Fchmod(int fd, mode_t mode) override {
        return fail_ == Fail::kFchmod ? Refuse() : FileWriter::Fchmod(fd, mode);
    }
    int Fchown(int fd, uid_t owner, gid_t group) override {
        return fail_ == Fail::kFchown ? Refuse() : FileWriter::Fchown(fd, owner, group);
    }
    int Close(int fd) override {
        const int closed = FileWriter::Close(fd);
        return fail_ == Fail::kClose ? Refuse() : closed;
    }
    int RenameAt(int dir, const char* from, const char* to, unsigned flags) override {
        return fail_ == Fail::kRename ? Refuse() : FileWriter::RenameAt(dir, from, to, flags);
    }

    std::vector<std::string> created; // every file the save tried to make

private:
    int Refuse() {
        errno = error_;
        return -1;
    }
    Fail fail_;
    int error_;
    std::string only_in_;
    bool wrote_half_ = false;
};

using Fail = FailingWriter::Fail;

TEST(ReplaceFileAtomically, CreatesAndReplaces) {
    TempDir dir;
    const std::string file = dir.File("data.dat");
    ASSERT_TRUE(ReplaceFileAtomically(file, "first"));
    EXPECT_EQ(ReadBytes(file), "first");
    ASSERT_TRUE(ReplaceFileAtomically(file, std::string("a\0b", 3)));
    EXPECT_EQ(ReadBytes(file), std::string("a\0b", 3));
    ASSERT_TRUE(ReplaceFileAtomically(file, ""));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(ReplaceFileAtomically, KeepsPermissionsAndFollowsLinks) {
    TempDir dir;
    const std::string real = dir.File("real.dat");
    WriteBytes(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink("real.dat", dir.File("link.dat"));
    ASSERT_TRUE(ReplaceFileAtomically(dir.File("link.dat"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.File("link.dat")));
    EXPECT_EQ(ReadBytes(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplaceFileAtomically, AFailureLeavesTheOldFileAndNoLeftovers) {
    TempDir dir;
    // The target is a directory, so the final rename fails after the content was written.
    fs::create_directory(dir.File("busy"));
    WriteBytes(dir.File("busy/inside"), "keep");
    EXPECT_FALSE(ReplaceFileAtomically(dir.File("busy"), "content"));
    EXPECT_EQ(ReadBytes(dir.File("busy/inside")), "keep");
    EXPECT_EQ(EntriesIn(dir.path()), 1);
    // A directory that does not exist.
    EXPECT_FALSE(ReplaceFileAtomically(dir.File("missing/data.dat"), "content"));
}

// A full disk, made real with a file size limit: the write fails part-way.
TEST(ReplaceFileAtomically, ADiskFullWriteKeepsTheOldContent) {
    TempDir dir;
    const std::string file = dir.File("data.dat");
    WriteBytes(file, "old content");
    const auto write_on_a_full_disk = [&] {
        IgnoreFileSizeSignal();
        LimitFileSize(4096);
        const bool written = ReplaceFileAtomically(file, std::string(100000, 'x'));
        const bool intact = ReadBytes(file) == "old content" && EntriesIn(dir.path()) == 1;
        std::_Exit(!written && intact ? 0 : 1);
    };
    EXPECT_EXIT(write_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
}

TEST(ReplaceFileAtomically, AnyFailingCallKeepsTheOldFileAndLeavesNothing) {
    for (const Fail fail : {Fail::kWriteHalfWay, Fail::kFsync, Fail::kFchmod, Fail::kFchown,
                            Fail::kClose, Fail::kRename, Fail::kOpenOld}) {
        SCOPED_TRACE(static_cast<int>(fail));
        TempDir dir;
        const std::string file = dir.File("data.dat");
        WriteBytes(file, "old content");
        FailingWriter writer(fail, EIO);
        errno = 0;
        EXPECT_FALSE(ReplaceFileAtomically(file, std::string(10000, 'n'), writer));
        // The half-way write fails with ENOSPC; the others with the error they were given.
        EXPECT_EQ(errno, fail == Fail::kWriteHalfWay ? ENOSPC : EIO);
        EXPECT_EQ(ReadBytes(file), "old content");
        EXPECT_EQ(EntriesIn(dir.path()), 1);
    }
}

// A file this process could not open for writing (0444, another owner's) is not replaced.
TEST(ReplaceFileAtomically, AWriteProtectedFileIsNotReplaced) {
    TempDir dir;
    const std::string file = dir.File("data.dat");
    WriteBytes(file, "old content");
    FailingWriter writer(Fail::kOpenOld, EACCES);
    EXPECT_FALSE(ReplaceFileAtomically(file, "new", writer));
    EXPECT_TRUE(writer.created.empty());
    EXPECT_EQ(ReadBytes(file), "old content");

    ::chmod(file.c_str(), 0444);
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write a 0444 file";
    EXPECT_FALSE(ReplaceFileAtomically(file, "new"));
    EXPECT_EQ(ReadBytes(file), "old content");
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(ReplaceFileAtomically, OnlyARegularFileIsReplaced) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(ReplaceFileAtomically(fifo, "new"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    // A reader on the FIFO does not make it a file either.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(ReplaceFileAtomically(fifo, "new"));
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

// The user's state directory, where in-place saves keep their journals, for one test.
struct StateHome {
    TempDir home;
    ScopedEnv env{"XDG_STATE_HOME", home.path().c_str()};
    fs::path Journals() const { return home.path() / "quillane"; }
    int JournalCount() const { return fs::exists(Journals()) ? EntriesIn(Journals()) : 0; }
};

// The directory does not let a new file be made there, but the file itself may be written.
TEST(ReplaceFileAtomically, AReadOnlyDirectoryIsWrittenInPlace) {
    StateHome state;
    TempDir dir;
    const std::string file = dir.File("data.dat");
    WriteBytes(file, "old content");
    ::chmod(file.c_str(), 0640);
    const ino_t inode = StatOf(file).st_ino;
    FailingWriter writer(Fail::kCreateNew, EACCES, dir.path());
    ASSERT_TRUE(ReplaceFileAtomically(file, "new", writer));
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(dir.path()), 1);
    // The journal went through the state directory, private to the user, and is gone.
    EXPECT_EQ(StatOf(state.Journals().string()).st_mode & 07777, 0700u);
    EXPECT_EQ(state.JournalCount(), 0);

    // Only a refusal falls back: any other failure to make the new file is a failure.
    FailingWriter full(Fail::kCreateNew, ENOSPC, dir.path());
    EXPECT_FALSE(ReplaceFileAtomically(file, "newer", full));
    EXPECT_EQ(ReadBytes(file), "new");
    // Nor does a refused directory make a file that was not there.
    FailingWriter refused(Fail::kCreateNew, EACCES, dir.path());
    EXPECT_FALSE(ReplaceFileAtomically(dir.File("other.dat"), "x", refused));
    EXPECT_FALSE(fs::exists(dir.File("other.dat")));

    if (::geteuid() == 0)
        GTEST_SKIP() << "root may make files in a 0555 directory";
    ::chmod(dir.path().c_str(), 0555);
    const bool written = ReplaceFileAtomically(file, "a longer content");
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadBytes(file), "a longer content");
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

// Without a journal of its own that is safely on disk, an in-place save is not begun.
TEST(ReplaceFileAtomically, AnInPlaceSaveWithoutASafeJournalIsRefused) {
    TempDir elsewhere;
    const std::string other_users = elsewhere.File("other");
    fs::create_directory(other_users);
    const struct {
        const char* name;
        std::function<void(const fs::path& state)> make;
    } cases[] = {
        {"no state directory can be named", nullptr},
        {"the state directory is a symbolic link",
         [&](const fs::path& state) {
             fs::create_directory_symlink(other_users, state / "quillane");
         }},
        {"the state directory is a file",
         [](const fs::path& state) { WriteBytes((state / "quillane").string(), "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir state, dir;
        std::optional<ScopedEnv> state_env, home_env;
        if (c.make) {
            state_env.emplace("XDG_STATE_HOME", state.path().c_str());
            c.make(state.path());
        } else {
            state_env.emplace("XDG_STATE_HOME", nullptr);
            home_env.emplace("HOME", nullptr);
        }
        const std::string file = dir.File("data.dat");
        WriteBytes(file, "old content");
        FailingWriter writer(Fail::kCreateNew, EACCES, dir.path());
        EXPECT_FALSE(ReplaceFileAtomically(file, "new content", writer));
        EXPECT_EQ(ReadBytes(file), "old content");
        EXPECT_EQ(EntriesIn(dir.path()), 1);
        EXPECT_TRUE(fs::is_empty(other_users));
    }
}

// The journal itself cannot be written (disk full): the file has not been touched yet.
TEST(ReplaceFileAtomically, AJournalThatCannotBeWrittenLeavesTheFileWhole) {
    StateHome state;
    TempDir dir;
    const std::string file = dir.File("data.dat");
    WriteBytes(file, "old content");
    const auto save_with_a_full_disk = [&] {
        IgnoreFileSizeSignal();
        LimitFileSize(4096);
        FailingWriter writer(Fail::kCreateNew, EACCES, dir.path());
        const bool written = ReplaceFileAtomically(file, std::string(100000, 'x'), writer);
        const bool intact = ReadBytes(file) == "old content" && EntriesIn(dir.path()) == 1 &&
                            state.JournalCount() == 0;
        std::_Exit(!written && intact ? 0 : 1);
    };
    EXPECT_EXIT(save_with_a_full_disk(), ::testing::ExitedWithCode(0), "");
}

// An in-place save whose write of the file itself fails half-way, as a kill would leave it:
// the file torn, the journal in place, its writer this process (which counts as gone).
class TearingWriter : public FailingWriter {
public:
    explicit TearingWriter(const std::string& file)
        : FailingWriter(Fail::kCreateNew, EACCES, fs::path(file).parent_path()), file_(file) {}
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        const int fd = FailingWriter::OpenAt(dir, name, flags, mode);
        if (PathAt(dir, name) == file_)
            file_fd_ = fd;
        return fd;
    }
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        if (fd != file_fd_)
            return FailingWriter::Write(fd, data, size);
        errno = EIO;
        return torn_ ? -1 : (torn_ = true, FailingWriter::Write(fd, data, size / 2));
    }

private:
    std::string file_;
    int file_fd_ = -1;
    bool torn_ = false;
};

void LeaveAnInterruptedSave(const std::string& file, std::string_view content) {
    TearingWriter writer(file);
    ASSERT_FALSE(ReplaceFileAtomically(file, content, writer));
}

// Start-up completes a journal while its file is the same one, and discards it otherwise.
TEST(CompleteInterruptedSaves, CompletesTheSameFileAndDiscardsAChangedOne) {
    using Outcome = InterruptedSave::Outcome;
    const std::string old_content(3000, 'o'), new_content(5000, 'n');
    const struct {
        const char* name;
        std::function<void(const std::string& file)> change; // done to the file after the kill
        Outcome outcome;
        std::string after; // the file's content after start-up
    } cases[] = {
        {"untouched", [](const std::string&) {}, Outcome::kCompleted, new_content},
        {"replaced by another file",
         [](const std::string& file) {
             WriteBytes(file + ".new", "edited");
             fs::rename(file + ".new", file);
         },
         Outcome::kDiscarded, "edited"},
        {"grown past both sizes in place",
         [](const std::string& file) {
             std::ofstream(file, std::ios::app | std::ios::binary) << std::string(9000, 'e');
         },
         Outcome::kDiscarded, ""},
        {"removed", [](const std::string& file) { fs::remove(file); }, Outcome::kDiscarded, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateHome state;
        TempDir dir;
        const std::string file = dir.File("data.dat");
        WriteBytes(file, old_content);
        LeaveAnInterruptedSave(file, new_content);
        const std::string torn = ReadBytes(file);
        EXPECT_NE(torn, old_content);
        EXPECT_NE(torn, new_content);
        EXPECT_EQ(state.JournalCount(), 1);
        EXPECT_TRUE(SaveWasInterrupted(file));
        c.change(file);
        const std::string before = fs::exists(file) ? ReadBytes(file) : "";

        WorkingDir elsewhere(state.home.path()); // the journal names the file absolutely
        const std::vector<InterruptedSave> done = CompleteInterruptedSaves();
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].path, fs::canonical(dir.path()).string() + "/data.dat");
        EXPECT_EQ(done[0].outcome, c.outcome);
        if (c.outcome == Outcome::kCompleted) {
            EXPECT_EQ(ReadBytes(file), c.after);
        } else if (fs::exists(file)) {
            EXPECT_EQ(ReadBytes(file), before); // left as it was found
        }
        EXPECT_EQ(state.JournalCount(), 0);
        EXPECT_FALSE(SaveWasInterrupted(file));
        EXPECT_TRUE(CompleteInterruptedSaves().empty());
    }
}

// The journal of a writer still at work is not touched; once it is gone, it is completed.
TEST(CompleteInterruptedSaves, LeavesTheJournalOfALivingWriter) {
    StateHome state;
    TempDir dir;
    const std::string file = dir.File("data.dat");
    WriteBytes(file, std::string(3000, 'o'));
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        TearingWriter tearing(file);
        ReplaceFileAtomically(file, std::string(5000, 'n'), tearing);
        char byte = 0;
        (void)!::write(ready[1], "r", 1);
        (void)!::read(release[0], &byte, 1);
        std::_Exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const std::string torn = ReadBytes(file);
    EXPECT_TRUE(CompleteInterruptedSaves().empty());
    EXPECT_FALSE(SaveWasInterrupted(file));
    EXPECT_EQ(ReadBytes(file), torn);
    EXPECT_EQ(state.JournalCount(), 1);

    ASSERT_EQ(::write(release[1], "g", 1), 1);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    EXPECT_TRUE(SaveWasInterrupted(file));
    const std::vector<InterruptedSave> done = CompleteInterruptedSaves();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, InterruptedSave::Outcome::kCompleted);
    EXPECT_EQ(ReadBytes(file), std::string(5000, 'n'));
    EXPECT_EQ(state.JournalCount(), 0);
}

// A journal cut short (damaged on disk) cannot be completed from: it goes, the file stays.
TEST(CompleteInterruptedSaves, DiscardsADamagedJournal) {
    StateHome state;
    TempDir dir;
    const std::string file = dir.File("data.dat");
    WriteBytes(file, std::string(3000, 'o'));
    LeaveAnInterruptedSave(file, std::string(5000, 'n'));
    const std::string torn = ReadBytes(file);
    ASSERT_EQ(state.JournalCount(), 1);
    const fs::path journal = fs::directory_iterator(state.Journals())->path();
    fs::resize_file(journal, fs::file_size(journal) - 1);
    EXPECT_FALSE(SaveWasInterrupted(file));
    const std::vector<InterruptedSave> done = CompleteInterruptedSaves();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, InterruptedSave::Outcome::kDiscarded);
    EXPECT_EQ(ReadBytes(file), torn);
    EXPECT_EQ(state.JournalCount(), 0);
}

// kill -9 at random moments of saves in a directory that refuses new files; after each kill,
// start-up's completion runs and the file must hold one whole content or the other.
// Root writes into a 0555 directory, so the refusal is the writer's (it refuses every file
// made in the data directory with EACCES, as the kernel does for a user); every other call,
// the journal's included, is real. QUILLANE_KILL_ROUNDS sets the number of kills (200).
TEST(ReplaceFileAtomically, KillsDuringInPlaceSavesLeaveTheOldOrTheNewContent) {
    StateHome state;
    TempDir dir;
    const std::string file = dir.File("data.dat");
    SaveKiller kills(12345);
    const std::string &a = kills.a, &b = kills.b;
    WriteBytes(file, a);
    int completed = 0;
    const auto save = [&] {
        FailingWriter refusing(Fail::kCreateNew, EACCES, dir.path());
        for (bool next_b = true;; next_b = !next_b)
            if (!ReplaceFileAtomically(file, next_b ? b : a, refusing))
                std::_Exit(1);
    };
    const auto recover = [&] {
        for (const InterruptedSave& done : CompleteInterruptedSaves())
            completed += done.outcome == InterruptedSave::Outcome::kCompleted;
    };
    ASSERT_NO_FATAL_FAILURE(kills.Run(file, save, recover, [&](int round) {
        ASSERT_EQ(state.JournalCount(), 0) << "round " << round;
        ASSERT_EQ(EntriesIn(dir.path()), 1) << "round " << round;
    }));
    // The kills must have landed inside saves for the test to mean anything: a journal left
    // behind is one. How many of them also caught the in-place write half-done (a torn file
    // before the start) depends on the machine's load, so that count is only reported.
    EXPECT_GT(completed, 0);
    std::printf("%d kills: %d files torn at the kill, %d saves completed at start, 0 torn after\n",
                kills.rounds, kills.torn_at_kill, completed);
}

// Start-up removes the new files of dead writers from the data directory, by their name only.
TEST(RemoveStaleTempFiles, RemovesOnlyOurLeftoversOfDeadWriters) {
    TempDir dir;
    const pid_t dead = ::fork();
    if (dead == 0)
        std::_Exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string d = std::to_string(dead), live = std::to_string(::getppid());
    const std::vector<std::string> removed = {
        ".events.dat.quillane-" + d + "-abc123",
        ".holidays.dat.quillane-" + d + "-0z9y8x",
        ".quillane.ini.quillane-" + d + "-zzzzzz",
    };
    const std::vector<std::string> kept = {
        ".events.dat.quillane-" + live + "-abc123", // a save in progress
        ".events.dat.quillane-" + d + "-abc12",     // not our name: five letters
        ".events.dat.quillane-" + d + "-ABC123",
        ".events.dat.quillane-" + d + "-abc123x",
        "events.dat.quillane-" + d + "-abc123",
        ".events.dat.quillane-x" + d + "-abc123",
        "events.dat",
        "notes.txt",
    };
    for (const std::string& name : removed)
        WriteBytes(dir.File(name), "stale");
    for (const std::string& name : kept)
        WriteBytes(dir.File(name), "keep");
    // Only regular files: a directory or a link under our name is not ours.
    fs::create_directory(dir.File(".dir.dat.quillane-" + d + "-abc123"));
    fs::create_symlink("notes.txt", dir.File(".link.dat.quillane-" + d + "-abc123"));

    EXPECT_EQ(RemoveStaleTempFiles(dir.path().string()), 3);
    for (const std::string& name : removed)
        EXPECT_FALSE(fs::exists(dir.File(name))) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(ReadBytes(dir.File(name)), "keep") << name;
    EXPECT_TRUE(fs::is_directory(dir.File(".dir.dat.quillane-" + d + "-abc123")));
    EXPECT_TRUE(fs::is_symlink(dir.File(".link.dat.quillane-" + d + "-abc123")));
}

TEST(ReplaceFileAtomically, KeepsOwnerAndGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const std::string file = dir.File("data.dat");
    WriteBytes(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(ReplaceFileAtomically(file, "new"));
    const struct stat st = StatOf(file);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadBytes(file), "new");
}

TEST(ReplaceFileAtomically, NamesItsNewFilesPlainlyAndRemovesThoseOfDeadWriters) {
    TempDir dir;
    const std::string file = dir.File("data.dat");
    WriteBytes(file, "old");
    const pid_t dead = ::fork();
    if (dead == 0)
        std::_Exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead); // reaped: the pid names no process now
    const std::string dead_pid = std::to_string(dead);
    const std::string live_pid = std::to_string(::getppid());
    const std::string stale = ".data.dat.quillane-" + dead_pid + "-abc123";
    const std::vector<std::string> kept = {
        ".data.dat.quillane-" + live_pid + "-def456",  // another process's save in progress
        ".other.dat.quillane-" + dead_pid + "-ghi789", // a leftover of another file
        "data.dat.XXXXXX",
        "notes.txt",
    };
    WriteBytes(dir.File(stale), "half");
    for (const std::string& name : kept)
        WriteBytes(dir.File(name), "keep");

    FailingWriter writer(Fail::kNothing);
    ASSERT_TRUE(ReplaceFileAtomically(file, "new", writer));
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_FALSE(fs::exists(dir.File(stale)));
    for (const std::string& name : kept)
        EXPECT_EQ(ReadBytes(dir.File(name)), "keep") << name;
    ASSERT_EQ(writer.created.size(), 1u);
    const std::string ours = ".data.dat.quillane-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(fs::path(writer.created[0]).filename().string().rfind(ours, 0), 0u)
        << writer.created[0];
}

// Without IgnoreFileSizeSignal the limit of the full-disk tests would end the process: the
// limit is real, and the programs' call is what keeps them alive.
// Another user's file that anyone may write, in a folder that anyone may write: a save by
// someone else cannot give the new file that owner, so it leaves the file as it is and its
// owner's. Run in a child that has become nobody.
TEST(ReplaceFileAtomically, AFileThatWouldChangeOwnerIsLeftAsItIs) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make another user's file and become another user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string file = dir.File("data.dat");
    WriteBytes(file, "old content");
    ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);

    // The child's exit code: 0 refused with EPERM, 1 saved, 2 refused for another reason,
    // 3 it could not become nobody or reach the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t nogroup = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nogroup, nogroup, nogroup) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0 || ::access(file.c_str(), W_OK) != 0)
            std::_Exit(3);
        errno = 0;
        if (ReplaceFileAtomically(file, "new"))
            std::_Exit(1);
        std::_Exit(errno == EPERM ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "the child could not become nobody or reach " << dir.path();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const struct stat st = StatOf(file);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(ReadBytes(file), "old content");
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(ReplaceFileAtomically, AWritePastTheSizeLimitEndsAProcessThatKeepsSIGXFSZ) {
    TempDir dir;
    const std::string file = dir.File("data.dat");
    const auto write_past_the_limit = [&] {
        std::signal(SIGXFSZ, SIG_DFL);
        LimitFileSize(4096);
        ReplaceFileAtomically(file, std::string(100000, 'x'));
        std::_Exit(0);
    };
    EXPECT_EXIT(write_past_the_limit(), ::testing::KilledBySignal(SIGXFSZ), "");
}

} // namespace
