/*
 * Checks that a file's content is replaced completely or not at all. Each test works in its own
 * temporary folder and compares the content read back with what was there before. Counting the
 * folder's entries also shows up any temporary file left beside the target, after a success as
 * well as after a failure.
 */
#include "platform/atomic_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int EntriesIn(const fs::path& dir) {
    return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplaceFileAtomically, CreatesAndReplaces) {
    TempDir dir;
    const std::string file = dir.File("data.dat");
    ASSERT_TRUE(ReplaceFileAtomically(file, "first"));
    EXPECT_EQ(ReadBytes(file), "first");
    // The length is given because a string built from the bare literal would end at the zero byte.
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
    // The link's target is relative, so it is resolved from the link's own folder and not from the
    // working directory.
    fs::create_symlink("real.dat", dir.File("link.dat"));
    ASSERT_TRUE(ReplaceFileAtomically(dir.File("link.dat"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.File("link.dat")));
    EXPECT_EQ(ReadBytes(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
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
    // EXPECT_EXIT runs this in a child process, so the limit does not reach the other tests. The
    // outcome travels back as the exit status, and _Exit skips the destructors, which leaves the
    // temporary folder to the parent.
    const auto write_on_a_full_disk = [&] {
        LimitFileSize(4096);
        const bool written = ReplaceFileAtomically(file, std::string(100000, 'x'));
        const bool intact = ReadBytes(file) == "old content" && EntriesIn(dir.path()) == 1;
        std::_Exit(!written && intact ? 0 : 1);
    };
    EXPECT_EXIT(write_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
}

} // namespace
