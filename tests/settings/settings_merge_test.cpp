// quillane.ini changed by another process: the keys changed here applied to the file's.

#include "core/crt.h"
#include "settings/settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

using Settings = std::tuple<int, std::string, int>;

Settings Of(const ConfigDataStruct& c) {
    return {c.sortby, std::string(TextOf(c.SoundFile)), c.SoundEnabled};
}

ConfigDataStruct Make(int sortby, std::string_view sound, int enabled) {
    ConfigDataStruct c;
    c.sortby = static_cast<std::int16_t>(sortby);
    CopyText(c.SoundFile, sound);
    c.SoundEnabled = static_cast<std::int16_t>(enabled);
    return c;
}

TEST(MergeSettings, TakesTheKeysChangedHereOverThoseOfTheFile) {
    const struct {
        ConfigDataStruct base, mine, theirs;
        Settings merged;
    } cases[] = {
        {Make(1, "a.wav", 1), Make(1, "a.wav", 1), Make(2, "b.wav", 0), {2, "b.wav", 0}},
        {Make(1, "a.wav", 1), Make(2, "a.wav", 1), Make(1, "b.wav", 0), {2, "b.wav", 0}},
        {Make(1, "a.wav", 1), Make(1, "c.wav", 0), Make(2, "b.wav", 1), {2, "c.wav", 0}},
        {Make(1, "a.wav", 1), Make(2, "c.wav", 0), Make(1, "a.wav", 1), {2, "c.wav", 0}},
    };
    // In the third row sortby is 1 here as in base, so the file's 2 wins. The name changed here
    // from a.wav to c.wav and beats the file's b.wav, and the 0 set here beats the file's 1.
    for (const auto& c : cases) {
        ConfigDataStruct merged;
        MergeSettings(c.base, c.mine, c.theirs, &merged);
        EXPECT_EQ(Of(merged), c.merged);
    }
}

class SettingsMergeTest : public ::testing::TestWithParam<bool> {
protected:
    // The order of these two members matters: cwd is destroyed first, so the old working directory
    // is restored before dir removes the one the test ran in.
    TempDir dir;
    WorkingDir cwd{dir.path()};
};

TEST_P(SettingsMergeTest, ASaveAndAReloadMergeTheFileChangedElsewhere) {
    WriteBytes("quillane.ini", "sortby=1\r\nsoundfile=a.wav\r\nsoundenabled=1\r\n");
    ConfigDataStruct config;
    Read_ini(&config);
    config.sortby = 2;
    ASSERT_TRUE(WriteByOtherProcess(
        "quillane.ini", "sortby=1\r\nsoundfile=b.wav\r\nsoundenabled=0\r\n", GetParam()));
    // Only sortby was changed here since the read, so its 2 goes over the file's 1, while b.wav
    // and 0 are taken from the file, into config as well as into quillane.ini.
    ASSERT_EQ(Write_ini(&config), 1);
    EXPECT_TRUE(config.merged_elsewhere);
    EXPECT_EQ(Of(config), Settings(2, "b.wav", 0));
    EXPECT_EQ(ReadBytes("quillane.ini"), "sortby=2\r\nsoundfile=b.wav\r\nsoundenabled=0\r\n");
    EXPECT_FALSE(ReloadSettings(&config));
    // Changed there again, sortby too: a reload takes all of it.
    ASSERT_TRUE(WriteByOtherProcess("quillane.ini", "sortby=1\r\nsoundfile=c.wav\r\n", GetParam()));
    ASSERT_TRUE(ReloadSettings(&config));
    EXPECT_FALSE(config.merged_elsewhere);
    // The file now has no soundenabled line, so the reload gives the default 1 and not the 0 held
    // before.
    EXPECT_EQ(Of(config), Settings(1, "c.wav", 1));
    ASSERT_EQ(Write_ini(&config), 1);
    EXPECT_FALSE(config.merged_elsewhere);
}

// A rename puts a new file under the name, while a rewrite in place keeps the old one; a change
// must be noticed either way.
INSTANTIATE_TEST_SUITE_P(RenameOverAndInPlace, SettingsMergeTest, ::testing::Bool(),
                         [](const auto& param_info) {
                             return param_info.param ? "InPlace" : "RenamedOver";
                         });

} // namespace
