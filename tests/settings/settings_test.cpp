/*
 * Checks how settings are read from and written to quillane.ini: the text rules, the defaults used
 * when the file is missing or refused, and saves that must leave the old file whole when they
 * fail. Each test that touches the file runs in a fresh temporary directory made its working
 * directory, so the relative name quillane.ini means a file of its own. A typical test puts bytes
 * there, reads them into a struct filled with stale values and compares the three settings as one
 * tuple. Tests of failing saves also look at what is left on disk, some by counting the
 * directory's entries to catch a leftover temporary file.
 */
#include "settings/settings.h"

#include "core/atomic_file.h"
#include "core/crt.h"
#include "special_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Settings = std::tuple<int, std::string, int>;

// A tuple lets one EXPECT_EQ compare all three settings at once. The struct's problem field is not
// part of it, so a test that cares about the reason for a refusal must check that field itself.
Settings Of(const ConfigDataStruct& c) {
    return {c.sortby, std::string(TextOf(c.SoundFile)), c.SoundEnabled};
}

// Narrows the numbers to 16 bits and checks nothing, so a test can build values the reader would
// not accept, such as a sortby of 0.
ConfigDataStruct Make(int sortby, std::string_view sound, int enabled) {
    ConfigDataStruct c;
    c.sortby = static_cast<std::int16_t>(sortby);
    CopyText(c.SoundFile, sound);
    c.SoundEnabled = static_cast<std::int16_t>(enabled);
    return c;
}

// Starts from settings unlike the defaults, so that a read that forgets them shows.
ConfigDataStruct ReadNow() {
    ConfigDataStruct c = Make(2, "stale.wav", 0);
    Read_ini(&c);
    return c;
}

// The file name is relative, so call this only under the fixture, whose working directory is
// temporary; elsewhere it would overwrite a quillane.ini in the current directory.
Settings ReadFile(std::string_view bytes) {
    WriteBytes("quillane.ini", bytes);
    return Of(ReadNow());
}

// Counts entries of every kind, without "." and "..". After a save a count of 1 means that only
// quillane.ini is there and no temporary file stayed behind.
int EntriesIn(const fs::path& dir) {
    return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class SettingsFileTest : public ::testing::Test {
protected:
    // Must be declared before cwd: cwd is built from its path, and on destruction the old working
    // directory is restored before this directory is removed.
    TempDir dir;
    WorkingDir cwd{dir.path()};
};

struct ReadCase {
    const char* label;
    std::string bytes;
    Settings expected;
};

// GoogleTest prints a parameter with this operator, so a failure shows the case's label and not a
// dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
    return os << c.label;
}

// WithParamInterface adds GetParam to the plain fixture, so every case of the table also gets its
// own empty directory.
class SettingsReadTest : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsReadTest, Reads) {
    EXPECT_EQ(ReadFile(GetParam().bytes), GetParam().expected);
}

using namespace std::string_literals;

// Each case gives the whole file and the expected sortby, soundfile and soundenabled. A key that
// is absent gives its default (1, empty, 1), never the stale value. Numbers keep their low 16
// bits: 65538 is 65536 + 2 and reads as 2, while 32768 wraps to -32768. A sortby other than 1 or 2
// becomes 1, but soundenabled keeps any number, and text without one gives 0, not the default.
// Cases with a NUL need the s suffix, since a plain literal would end at the NUL when made into a
// string.
const ReadCase kReadCases[] = {
    {"Empty", "", {1, "", 1}},
    {"OwnFile",
     "sortby=2\r\nsoundfile=C:\\WINDOWS\\TADA.WAV\r\nsoundenabled=1\r\n",
     {2, "C:\\WINDOWS\\TADA.WAV", 1}},
    {"LineFeedsOnly", "sortby=2\nsoundfile=C:\\TADA.WAV\nsoundenabled=0\n", {2, "C:\\TADA.WAV", 0}},
    {"LastLineWithoutLineEnd", "sortby=2\r\nsoundfile=a.wav", {2, "a.wav", 1}},
    {"AnyOrder", "soundenabled=0\nsoundfile=a.wav\nsortby=2\n", {2, "a.wav", 0}},

    {"SortbyOne", "sortby=1\n", {1, "", 1}},
    {"SortbyThree", "sortby=3\n", {1, "", 1}},
    {"SortbyEmpty", "sortby=\n", {1, "", 1}},
    {"SortbyZero", "sortby=0\n", {1, "", 1}},
    {"SortbyMinusTwo", "sortby=-2\n", {1, "", 1}},
    {"SortbyTwoThenLetters", "sortby=2abc\n", {2, "", 1}},
    {"SortbyLettersThenTwo", "sortby=x2\n", {1, "", 1}},
    {"SortbyLeadingBlanksAndSign", "sortby= \t+2\n", {2, "", 1}},
    {"SortbyLow16Bits", "sortby=65538\n", {2, "", 1}},

    {"SoundMinusOne", "soundenabled=-1\n", {1, "", -1}},
    {"SoundZero", "soundenabled=0\n", {1, "", 0}},
    {"SoundEmpty", "soundenabled=\n", {1, "", 0}},
    {"SoundLetters", "soundenabled=yes\n", {1, "", 0}},
    {"SoundLow16Bits", "soundenabled=65536\n", {1, "", 0}},
    {"SoundWraps", "soundenabled=32768\n", {1, "", -32768}},

    {"KeysInOtherCase", "Sortby=2\nSOUNDFILE=a.wav\nSoundEnabled=0\n", {1, "", 1}},
    {"BlankBeforeEquals", "sortby =2\nsoundfile =a.wav\nsoundenabled =0\n", {1, "", 1}},
    {"BlankBeforeKey", " sortby=2\n\tsoundfile=a.wav\n soundenabled=0\n", {1, "", 1}},
    // After the "=" a blank is part of the value: skipped by the number rule, kept in a name.
    {"BlankAfterEquals", "sortby= 2\nsoundfile= a.wav \nsoundenabled= 0\n", {2, " a.wav ", 0}},
    {"ValueWithEquals", "soundfile==a=b.wav\n", {1, "=a=b.wav", 1}},

    {"LastOccurrenceWins",
     "sortby=2\nsoundfile=a.wav\nsortby=1\nsoundfile=b.wav\n",
     {1, "b.wav", 1}},
    {"InvalidLastSortbyResets", "sortby=2\nsortby=3\n", {1, "", 1}},
    {"EmptyLastNameWins", "soundfile=a.wav\nsoundfile=\n", {1, "", 1}},
    {"OtherLines",
     "[Quillane]\r\n; note\r\nvolume=5\r\n\r\nsortby=2\r\n=2\r\nsoundfile\r\nsortbyx=1\r\n"
     "soundenabled=0\r\nlast line",
     {2, "", 0}},

    // Only CR LF or LF ends a line; a lone CR is text, and just one line end is dropped.
    {"LoneCrIsText", "soundfile=a\rb\nsortby=2\rsoundenabled=0\n", {2, "a\rb", 1}},
    {"CrBeforeCrLf", "soundfile=a.wav\r\r\n", {1, "a.wav\r", 1}},
    {"CrAtEndOfFile", "soundfile=a.wav\r", {1, "a.wav\r", 1}},
    {"BlankLinesBetween", "\n\r\n\nsortby=2\n\n", {2, "", 1}},
    // A NUL ends a value and spoils a key, but the line runs on to its line end.
    {"NulInValue", "soundfile=ab\0cd\nsortby=2\n"s, {2, "ab", 1}},
    {"NulInKey", "sort\0by=2\nsortby\0=2\nsoundenabled=0\0\n"s, {1, "", 0}},
};

// The label becomes the last part of the test's name, so labels must be unique and made of
// letters, digits and underscores only, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(SettingsFileTest, MissingOrUnreadableFileGivesTheDefaults) {
    // The fixture's directory is still empty here, so this is the case of the missing file.
    EXPECT_EQ(Of(ReadNow()), Settings(1, "", 1));
    // Opens, but every read fails: the reading must end, not retry.
    fs::create_directory("quillane.ini");
    EXPECT_EQ(Of(ReadNow()), Settings(1, "", 1));
}

TEST_F(SettingsFileTest, WritesThreeCrLfLinesInOrder) {
    // An untouched struct already holds the defaults, the same values a read of an empty file
    // gives.
    ConfigDataStruct defaults;
    ASSERT_EQ(Write_ini(&defaults), 1);
    EXPECT_EQ(ReadBytes("quillane.ini"), "sortby=1\r\nsoundfile=\r\nsoundenabled=1\r\n");

    // The event setup dialog saves a 0 while it opens; every value is written as it stands.
    ConfigDataStruct odd = Make(0, "C:\\WINDOWS\\CHIMES.WAV", -1);
    ASSERT_EQ(Write_ini(&odd), 1);
    EXPECT_EQ(ReadBytes("quillane.ini"),
              "sortby=0\r\nsoundfile=C:\\WINDOWS\\CHIMES.WAV\r\nsoundenabled=-1\r\n");
    // Two saves have been made by now, and neither may leave a second file beside quillane.ini.
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST_F(SettingsFileTest, OtherLinesVanishAtTheNextWrite) {
    // The comment line, the unknown key and the repeated sortby are all lost, because a save
    // writes just the three known lines. The absent soundenabled appears with its default of 1.
    WriteBytes("quillane.ini", "; mine\nsortby=2\nvolume=5\nsoundfile=a.wav\nsortby=2\n");
    ConfigDataStruct read = ReadNow();
    ASSERT_EQ(Write_ini(&read), 1);
    EXPECT_EQ(ReadBytes("quillane.ini"), "sortby=2\r\nsoundfile=a.wav\r\nsoundenabled=1\r\n");
}

TEST_F(SettingsFileTest, NamesSurviveAWriteAndARead) {
    // Each name must come back byte for byte. Blanks are not trimmed, and only the first "=" of a
    // line splits key from value, so the name "==" is written as soundfile=== and still reads back
    // as "==".
    const std::string names[] = {
        "C:\\My Sounds\\a=b c.wav",
        " leading and trailing blanks ",
        "==",
        std::string(70, 'n'), // one past what a read in 79-character pieces kept
        "C:\\SOUNDS\\" + std::string(65, 'x') + ".WAV", // 79, all the array holds
        "caf\xE9\x80\xFF.wav",                          // cp1252 bytes pass untouched
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ConfigDataStruct written = Make(2, name, 0);
        ASSERT_EQ(Write_ini(&written), 1);
        EXPECT_EQ(Of(ReadNow()), Settings(2, name, 0));
    }
}

TEST_F(SettingsFileTest, LongLinesAreReadWhole) {
    // The tail of a long line is not a line of its own, however it reads.
    const std::string name = std::string(69, 'a') + "sortby=2" + std::string(30, 'b');
    EXPECT_EQ(ReadFile("soundfile=" + name + "\r\nsoundenabled=0\r\n"),
              Settings(1, name.substr(0, 79), 0));

    // The digit stands behind 200 blanks, so the number is found only if the whole line is kept.
    EXPECT_EQ(ReadFile("sortby=" + std::string(200, ' ') + "2\n"), Settings(2, "", 1));
}

TEST_F(SettingsFileTest, AnUnterminatedNameIsWrittenAsTheReaderKeepsIt) {
    ConfigDataStruct full;
    // Fills the array to its last byte, leaving no NUL. The save must stop at the array's end and
    // write 79 characters, the longest name a read gives back.
    std::fill(std::begin(full.SoundFile), std::end(full.SoundFile), 'x');
    ASSERT_EQ(Write_ini(&full), 1);
    EXPECT_EQ(ReadBytes("quillane.ini"),
              "sortby=1\r\nsoundfile=" + std::string(79, 'x') + "\r\nsoundenabled=1\r\n");
}

TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFileWhole) {
    const std::string before = "sortby=2\r\nsoundfile=old.wav\r\nsoundenabled=0\r\n";
    WriteBytes("quillane.ini", before);
    // The new content is 10 + 91 + 16 = 117 bytes, far over the limit of 40 set below, so the
    // write must fail part-way.
    ConfigDataStruct changed = Make(1, std::string(79, 'n'), 1);
    const auto write_on_a_full_disk = [&] {
        // The signal must be ignored before the limit is met, or SIGXFSZ would end the process and
        // Write_ini could not return its 0.
        IgnoreFileSizeSignal();
        LimitFileSize(40); // the new file would need more than 100 bytes
        const int result = Write_ini(&changed);
        // Reports through the exit status, as the parent cannot see the child's variables: 0 only
        // if the save failed and the old bytes are still there.
        std::_Exit(result == 0 && ReadBytes("quillane.ini") == before ? 0 : 1);
    };
    // EXPECT_EXIT runs the call in a child process, so the file size limit and the ignored signal
    // do not carry over to later tests.
    EXPECT_EXIT(write_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadBytes("quillane.ini"), before);
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST_F(SettingsFileTest, AWriteOverADirectoryFails) {
    fs::create_directory("quillane.ini");
    ConfigDataStruct defaults;
    EXPECT_EQ(Write_ini(&defaults), 0);
    EXPECT_TRUE(fs::is_directory("quillane.ini"));
}

// The fuzzer's seeds and kept crash inputs must round-trip in every ordinary build too.
TEST_F(SettingsFileTest, FuzzInputsRoundTrip) {
    std::vector<fs::path> inputs;
    for (const char* folder : {"corpus/settings", "regressions/settings"}) {
        const fs::path path = fs::path(QUILLANE_FUZZ_CASES) / folder;
        // Either folder may be absent, but the assertion below demands at least one input, or the
        // loop would pass without testing anything.
        if (!fs::is_directory(path))
            continue;
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                inputs.push_back(entry.path());
    }
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        WriteBytes("quillane.ini", ReadBytes(input.string()));
        // The round trip is compared from the first read on, not with the input itself, because
        // reading already normalises: sortby=3 becomes 1 and is then saved as 1.
        ConfigDataStruct first = ReadNow();
        ASSERT_EQ(Write_ini(&first), 1);
        EXPECT_EQ(Of(ReadNow()), Of(first));
    }
}

TEST_F(SettingsFileTest, DecodesAndEncodesInMemory) {
    ConfigDataStruct config;
    // Mixes CR LF, a lone LF, a line without "=" and a last line without an end, all without a
    // file; the check at the end confirms that none was made.
    ApplySettings("soundfile=a = b.wav\r\nsortby=2\nnoise\r\nsoundenabled=0", &config);
    EXPECT_EQ(Of(config), Settings(2, "a = b.wav", 0));
    EXPECT_EQ(EncodeSettings(config), "sortby=2\r\nsoundfile=a = b.wav\r\nsoundenabled=0\r\n");
    ApplySettings("", &config); // applies over what is there
    EXPECT_EQ(Of(config), Settings(2, "a = b.wav", 0));
    EXPECT_FALSE(fs::exists("quillane.ini"));
}

TEST_F(SettingsFileTest, AWriteThatFailsKeepsTheOldFile) {
    const std::string before = "sortby=2\r\nsoundfile=old.wav\r\nsoundenabled=0\r\n";
    WriteBytes("quillane.ini", before);
    struct NoFsync : FileWriter {
        // The comma expression sets errno and then returns -1. The data has been handed over by
        // then, so this is a failure late in the save, and the old file must still survive it.
        int Fsync(int) override { return errno = EIO, -1; }
    } no_fsync;
    ConfigDataStruct changed = Make(1, "new.wav", 1);
    EXPECT_EQ(Write_ini(&changed, no_fsync), 0);
    EXPECT_EQ(ReadBytes("quillane.ini"), before);
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST_F(SettingsFileTest, ASpecialFileGivesTheDefaultsAndIsNeverReplaced) {
    for (const SpecialFile kind : kSpecialFiles) {
        SCOPED_TRACE(NameOf(kind));
        MakeSpecialFile(kind, "quillane.ini");
        ConfigDataStruct config = ReadNow();
        EXPECT_EQ(Of(config), Settings(1, "", 1));
        // A changed value makes this a save with something new to store; it must be refused all
        // the same.
        config.sortby = 2;
        EXPECT_EQ(Write_ini(&config), 0);
        EXPECT_TRUE(IsSpecialFile(kind, "quillane.ini"));
        // The directory kind holds a subdirectory, so a plain remove would fail. For the link
        // kinds only the link goes, not the device it points to.
        fs::remove_all("quillane.ini");
    }
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNeverReplaced) {
    const std::string before = "sortby=2\r\n";
    WriteBytes("quillane.ini", before);
    // Mode 0200 allows writing but not reading. The mode does not stop root, so the read would
    // succeed and the test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of any mode";
    ::chmod("quillane.ini", 0200);
    ConfigDataStruct config = ReadNow();
    EXPECT_EQ(Of(config), Settings(1, "", 1));
    EXPECT_EQ(Write_ini(&config), 0);
    ::chmod("quillane.ini", 0600);
    EXPECT_EQ(ReadBytes("quillane.ini"), before);
}

// A file past the bound (1 MiB) is none the program wrote: the defaults, and the file is
// never replaced. One at the bound is read whole.
TEST_F(SettingsFileTest, AFileLargerThanTheBoundIsRefused) {
    std::string bytes = "sortby=2\r\n";
    // Pads with one unknown line so that the total hits the bound exactly: 10 bytes stand before
    // it, 2 are its own CR LF and 16 are the soundenabled line that follows. That last line is
    // read only if the file is read to its end.
    bytes += std::string(kMaxSettingsBytes - bytes.size() - 2 - 16, 'f') + "\r\n";
    bytes += "soundenabled=0\r\n"; // ends at the bound
    ASSERT_EQ(bytes.size(), kMaxSettingsBytes);
    WriteBytes("quillane.ini", bytes);
    EXPECT_EQ(Of(ReadNow()), Settings(2, "", 0));

    // One byte more tips the file over the bound, so even the valid sortby=2 at its start no
    // longer counts.
    bytes += "x";
    WriteBytes("quillane.ini", bytes);
    ConfigDataStruct config = ReadNow();
    EXPECT_EQ(Of(config), Settings(1, "", 1));
    EXPECT_EQ(config.problem, DataFileProblem::kTooLarge);
    config.sortby = 2;
    // The struct remembers why the read was refused, and the save must return 0 and keep that
    // reason.
    EXPECT_EQ(Write_ini(&config), 0);
    EXPECT_EQ(config.problem, DataFileProblem::kTooLarge);
    EXPECT_EQ(ReadBytes("quillane.ini"), bytes);
}

TEST_F(SettingsFileTest, AReadErrorKeepsTheFileFromBeingReplaced) {
    if (!MakeFileThatFailsToRead("quillane.ini"))
        GTEST_SKIP() << "no file here whose reading fails";
    ConfigDataStruct config = ReadNow();
    EXPECT_EQ(Of(config), Settings(1, "", 1));
    EXPECT_EQ(Write_ini(&config), 0);
    // A save that renamed a new file over the name would have left a regular file here in place of
    // the link.
    EXPECT_TRUE(fs::is_symlink("quillane.ini"));
}

} // namespace
