// holidays.dat changed by another process: the user's switches and notice days applied, field
// by field, to the table as the file now holds it.

#include "holidays/holidays.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A fixed-date holiday: name, switched on or off, notice days, month and day.
std::string Record(std::string_view name, int enabled, int notify, int month, int day) {
    std::string r(133, '\0');
    r.replace(0, name.size(), name);
    r[41] = static_cast<char>(enabled);
    r[43] = static_cast<char>(notify);
    r[45] = 1; // fixed date
    r[47] = static_cast<char>(month);
    r[49] = static_cast<char>(day);
    return r;
}

// Each record's name, switch and notice days, read from its bytes.
std::string Fields(const std::string& bytes) {
    std::string out;
    for (std::size_t at = 0; at + 133 <= bytes.size(); at += 133) {
        out += std::string(bytes.c_str() + at) + ":" + std::to_string(bytes[at + 41]) + "/" +
               std::to_string(bytes[at + 43]) + " ";
    }
    return out;
}

class HolidayMergeTest : public ::testing::TestWithParam<bool> {
protected:
    TempDir dir;
    WorkingDir cwd{dir.path()};

    void SetUp() override {
        WriteBytes("holidays.dat", Record("New Year", 1, 10, 1, 1) + Record("Labour", 1, 5, 5, 1) +
                                       Record("Christmas", 0, 20, 12, 25));
        table = std::make_unique<HolidayClass>();
        ASSERT_EQ(table->num_holidays, 3);
    }
    std::unique_ptr<HolidayClass> table;
};

TEST_P(HolidayMergeTest, ASaveAppliesTheUsersFieldsToTheFileAsItNowIs) {
    // Here: New Year switched off, Christmas's notice days 3. There: New Year's notice days
    // 7, Labour switched off, Christmas moved to the front, a new holiday added.
    table->Holidays[0].enabled = 0;
    table->Holidays[2].notify_days = 3;
    ASSERT_TRUE(
        WriteByOtherProcess("holidays.dat",
                            Record("Christmas", 0, 20, 12, 25) + Record("New Year", 1, 7, 1, 1) +
                                Record("Labour", 0, 5, 5, 1) + Record("Boxing", 1, 2, 12, 26),
                            GetParam()));
    ASSERT_EQ(table->SaveFile(), 1);
    EXPECT_TRUE(table->merged_elsewhere);
    EXPECT_EQ(Fields(ReadBytes("holidays.dat")),
              "Christmas:0/3 New Year:0/7 Labour:0/5 Boxing:1/2 ");
    EXPECT_EQ(table->num_holidays, 4);
    // Saved, the user's changes are the base: a later change there of the same field holds.
    ASSERT_TRUE(
        WriteByOtherProcess("holidays.dat",
                            Record("Christmas", 1, 3, 12, 25) + Record("New Year", 0, 7, 1, 1) +
                                Record("Labour", 0, 5, 5, 1) + Record("Boxing", 1, 2, 12, 26),
                            GetParam()));
    ASSERT_TRUE(table->Reload());
    EXPECT_FALSE(table->merged_elsewhere);
    EXPECT_EQ(Fields(table->Encode()), "Christmas:1/3 New Year:0/7 Labour:0/5 Boxing:1/2 ");
}

TEST_P(HolidayMergeTest, AReloadKeepsTheChangesNotYetSavedAndDropsThoseOfAHolidayGone) {
    EXPECT_FALSE(table->Reload());
    table->Holidays[1].notify_days = 9; // Labour
    table->Holidays[2].enabled = 1;     // Christmas, which goes there
    ASSERT_TRUE(WriteByOtherProcess("holidays.dat",
                                    Record("New Year", 0, 10, 1, 1) + Record("Labour", 1, 5, 5, 1),
                                    GetParam()));
    ASSERT_TRUE(table->Reload());
    EXPECT_TRUE(table->merged_elsewhere);
    EXPECT_EQ(Fields(table->Encode()), "New Year:0/10 Labour:1/9 ");
}

INSTANTIATE_TEST_SUITE_P(RenameOverAndInPlace, HolidayMergeTest, ::testing::Bool(),
                         [](const auto& param_info) {
                             return param_info.param ? "InPlace" : "RenamedOver";
                         });

TEST(HolidayMerge, OwnSaveIsNoChange) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    WriteBytes("holidays.dat", Record("New Year", 1, 10, 1, 1));
    HolidayClass table;
    table.Holidays[0].notify_days = 4;
    ASSERT_EQ(table.SaveFile(), 1);
    EXPECT_FALSE(table.merged_elsewhere);
    EXPECT_FALSE(table.Reload());
    EXPECT_EQ(Fields(ReadBytes("holidays.dat")), "New Year:1/4 ");
}

} // namespace
