/*
 * Drives the bounded file reader against files in temporary directories. The checks cover which
 * paths are refused and under which result, and then how much is read from a file that opens. Both
 * ways in are used: RegularFileReader for reads in pieces, and ReadRegularFile for one bounded
 * read.
 */
#include "core/regular_file.h"

#include "special_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(RegularFileReader, RefusesEverythingButARegularFile) {
    for (const SpecialFile kind : kSpecialFiles) {
        SCOPED_TRACE(NameOf(kind));
        TempDir dir;
        const std::string path = dir.File("data");
        MakeSpecialFile(kind, path);
        RegularFileReader reader(path.c_str());
        EXPECT_EQ(reader.Result(), FileOpenResult::kNotRegular);
        EXPECT_FALSE(reader.IsOpen());
        char byte = 0;
        // A refused reader can still be called and gives 0 bytes.
        EXPECT_EQ(reader.Read(&byte, 1), 0u);
        EXPECT_EQ(ReadRegularFile(path.c_str(), 100).result, FileOpenResult::kNotRegular);
    }
}

TEST(RegularFileReader, TellsAMissingFileFromAnUnreadableOne) {
    TempDir dir;
    EXPECT_EQ(ReadRegularFile(dir.File("none").c_str(), 10).result, FileOpenResult::kMissing);
    // The link itself exists but its target does not, and the result follows the target.
    fs::create_symlink("none", dir.File("dangling"));
    EXPECT_EQ(ReadRegularFile(dir.File("dangling").c_str(), 10).result, FileOpenResult::kMissing);
    // A path through a file is no missing file.
    WriteBytes(dir.File("plain"), "x");
    EXPECT_EQ(ReadRegularFile(dir.File("plain/below").c_str(), 10).result,
              FileOpenResult::kUnreadable);

    // Root passes over permission bits, so only the last check is skipped; those above have
    // already run.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a 0000 file";
    fs::permissions(dir.File("plain"), fs::perms::none);
    EXPECT_EQ(ReadRegularFile(dir.File("plain").c_str(), 10).result, FileOpenResult::kUnreadable);
}

TEST(RegularFileReader, ReadsAtMostTheBound) {
    TempDir dir;
    const std::string path = dir.File("data");
    // The bound is tried above, at and below the file's length: "abcd" with bound 4 is complete,
    // "abcde" gives "abcd" and sets longer.
    const struct {
        std::string content;
        std::size_t bound;
        std::string read;
        bool longer;
    } cases[] = {
        {"", 4, "", false},
        {"abcd", 4, "abcd", false},
        {"abcde", 4, "abcd", true},
        {std::string(100000, 'z'), 70000, std::string(70000, 'z'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.size());
        WriteBytes(path, c.content);
        const FileBytes file = ReadRegularFile(path.c_str(), c.bound);
        EXPECT_EQ(file.result, FileOpenResult::kOpened);
        EXPECT_EQ(file.bytes, c.read);
        EXPECT_EQ(file.longer, c.longer);
        EXPECT_FALSE(file.failed);
    }
    // The loop's last case left 100000 bytes at this path, so reads of 60000 give 60000, then
    // 40000, then 0 at the end, which is no failure.
    RegularFileReader reader(path.c_str());
    EXPECT_EQ(reader.Size(), 100000u);
    std::string chunk(60000, '\0');
    EXPECT_EQ(reader.Read(chunk.data(), chunk.size()), 60000u);
    EXPECT_EQ(reader.Read(chunk.data(), chunk.size()), 40000u);
    EXPECT_EQ(reader.Read(chunk.data(), chunk.size()), 0u);
    EXPECT_FALSE(reader.Failed());
}

} // namespace
