#include "core/atomic_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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
    explicit FailingWriter(Fail fail, int error = EACCES) : fail_(fail), error_(error) {}

    int Open(const char* path, int flags, mode_t mode) override {
        const bool creating = (flags & O_CREAT) != 0;
        if (creating)
            created.emplace_back(path);
        if ((creating && fail_ == Fail::kCreateNew) || (!creating && fail_ == Fail::kOpenOld))
            return Refuse();
        return FileWriter::Open(path, flags, mode);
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
    int Rename(const char* from, const char* to) override {
        return fail_ == Fail::kRename ? Refuse() : FileWriter::Rename(from, to);
    }

    std::vector<std::string> created; // every file the save tried to make

private:
    int Refuse() {
        errno = error_;
        return -1;
    }
    Fail fail_;
    int error_;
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

// The directory does not let a new file be made there, but the file itself may be written.
TEST(ReplaceFileAtomically, AReadOnlyDirectoryIsWrittenInPlace) {
    TempDir dir;
    const std::string file = dir.File("data.dat");
    WriteBytes(file, "old content");
    ::chmod(file.c_str(), 0640);
    const ino_t inode = StatOf(file).st_ino;
    FailingWriter writer(Fail::kCreateNew, EACCES);
    ASSERT_TRUE(ReplaceFileAtomically(file, "new", writer));
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(dir.path()), 1);

    // Only a refusal falls back: any other failure to make the new file is a failure.
    FailingWriter full(Fail::kCreateNew, ENOSPC);
    EXPECT_FALSE(ReplaceFileAtomically(file, "newer", full));
    EXPECT_EQ(ReadBytes(file), "new");
    // Nor does a refused directory make a file that was not there.
    FailingWriter refused(Fail::kCreateNew, EACCES);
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
