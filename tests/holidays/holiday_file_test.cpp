#include "holidays/holidays.h"

#include "core/atomic_file.h"
#include "core/crt.h"
#include "special_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Good Friday as the installation has it, with results from an earlier run: due 18 April
// 2025 with 3 days left. Built byte by byte; the bytes after each terminator are zero.
std::string GoodFridayRecord() {
    std::string r(133, '\0');
    r.replace(0, 14, "Good Friday   "); // trailing blanks are kept as stored
    const unsigned char head[] = {
        0x01, 0x00, // enabled
        0x07, 0x00, // notify_days
        0x03, 0x00, // type
        0x00, 0x00, // month
        0x00, 0x00, // day
        0xFF, 0xFF, // week_of_month -1
    };
    r.replace(41, sizeof head, reinterpret_cast<const char*>(head), sizeof head);
    r.replace(53, 8, "goodfri ");
    r.replace(62, 34, "Friday before Easter Sunday (2 d.)");
    const unsigned char results[] = {
        0x01, 0x00, // show_holiday
        0x03, 0x00, // days_left
        0x04, 0x00, // t_month
        0x12, 0x00, // t_day 18
        0xE9, 0x07, // t_year 2025
    };
    r.replace(113, sizeof results, reinterpret_cast<const char*>(results), sizeof results);
    r.replace(123, 6, "Friday");
    return r;
}

// A plain fixed-date record for tests about the file as a whole.
std::string FixedRecord(int index) {
    std::string r(133, '\0');
    const std::string name = "Holiday " + std::to_string(index);
    r.replace(0, name.size(), name);
    r[41] = 1;                                 // enabled
    r[43] = 10;                                // notify_days
    r[45] = 1;                                 // type
    r[47] = static_cast<char>(1 + index % 12); // month
    r[49] = static_cast<char>(1 + index % 28); // day
    r[115] = static_cast<char>(index);         // days_left, as last computed
    return r;
}

std::string Records(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += FixedRecord(i);
    return bytes;
}

std::string Encoded(const Holiday& h) {
    std::string bytes(Holiday::kSize, '\0');
    h.Encode(reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

class HolidayFileTest : public ::testing::Test {
protected:
    TempDir dir;
    WorkingDir cwd{dir.path()};
};

TEST_F(HolidayFileTest, DecodesAndEncodesTheRecordFieldByField) {
    const std::string bytes = GoodFridayRecord();
    Holiday h;
    h.Decode(reinterpret_cast<const unsigned char*>(bytes.data()));
    EXPECT_STREQ(h.name, "Good Friday   ");
    EXPECT_EQ(h.enabled, 1);
    EXPECT_EQ(h.notify_days, 7);
    EXPECT_EQ(h.type, 3);
    EXPECT_EQ(h.month, 0);
    EXPECT_EQ(h.day, 0);
    EXPECT_EQ(h.week_of_month, -1);
    EXPECT_STREQ(h.id, "goodfri ");
    EXPECT_STREQ(h.description, "Friday before Easter Sunday (2 d.)");
    EXPECT_EQ(h.show_holiday, 1);
    EXPECT_EQ(h.days_left, 3);
    EXPECT_EQ(h.t_month, 4);
    EXPECT_EQ(h.t_day, 18);
    EXPECT_EQ(h.t_year, 2025);
    EXPECT_STREQ(h.day_name, "Friday");
    EXPECT_FALSE(h.text_cut);
    EXPECT_EQ(Encoded(h), bytes);
}

TEST_F(HolidayFileTest, LoadsAndSavesTheTableAsStored) {
    const std::string bytes = GoodFridayRecord() + Records(3);
    WriteBytes("holidays.dat", bytes);
    HolidayClass table;
    ASSERT_EQ(table.num_holidays, 4);
    EXPECT_STREQ(table.Holidays[0].id, "goodfri ");
    EXPECT_STREQ(table.Holidays[3].name, "Holiday 2");
    // Computed fields are loaded as they are until the rules run.
    EXPECT_EQ(table.Holidays[0].days_left, 3);
    EXPECT_EQ(table.Holidays[2].days_left, 1);

    std::filesystem::remove("holidays.dat");
    ASSERT_EQ(table.SaveFile(), 1);
    EXPECT_EQ(ReadBytes("holidays.dat"), bytes);
}

TEST_F(HolidayFileTest, ReadsWholeRecordsOnly) {
    HolidayClass missing;
    EXPECT_EQ(missing.num_holidays, 0);

    const struct {
        std::size_t bytes;
        int records;
    } cases[] = {{0, 0}, {132, 0}, {133, 1}, {134, 1}, {265, 1}, {266, 2}};
    for (const auto& c : cases) {
        WriteBytes("holidays.dat", Records(3).substr(0, c.bytes));
        HolidayClass table;
        EXPECT_EQ(table.num_holidays, c.records) << c.bytes;
    }

    // A reload after the file has gone empties the table.
    WriteBytes("holidays.dat", Records(2));
    HolidayClass table;
    ASSERT_EQ(table.num_holidays, 2);
    std::filesystem::remove("holidays.dat");
    table.ReadFile();
    EXPECT_EQ(table.num_holidays, 0);
}

TEST_F(HolidayFileTest, KeepsAtMostAHundredRecords) {
    WriteBytes("holidays.dat", Records(101));
    HolidayClass table;
    ASSERT_EQ(table.num_holidays, 100);
    EXPECT_STREQ(table.Holidays[99].name, "Holiday 99");
    ASSERT_EQ(table.SaveFile(), 1);
    const std::string saved = ReadBytes("holidays.dat");
    EXPECT_EQ(saved.size(), 13300u);
    EXPECT_EQ(saved, Records(100));
}

TEST_F(HolidayFileTest, AStoredShowFlagDoesNotSurviveTheRules) {
    FixedToday today(14, 4, 2025);
    std::string off = GoodFridayRecord();
    off[41] = 0; // switched off, yet stored as shown
    WriteBytes("holidays.dat", off + GoodFridayRecord());
    HolidayClass table;
    ASSERT_EQ(table.num_holidays, 2);
    EXPECT_EQ(table.Holidays[0].show_holiday, 1);
    table.CheckDates(0);
    EXPECT_EQ(table.Holidays[0].show_holiday, 0);
    EXPECT_EQ(table.Holidays[0].days_left, 3); // left as stored
    EXPECT_EQ(table.Holidays[1].show_holiday, 1);
    EXPECT_EQ(table.Holidays[1].days_left, 4);
}

// Only the id of a special-rule record is read by the rules: without its terminator it cannot
// be trusted, and the record is never shown. Any other text that fills its field is shown cut.
TEST_F(HolidayFileTest, OnlyAnIdTheRuleReadsWithoutATerminatorKeepsTheRecordFromShowing) {
    FixedToday today(14, 4, 2025);
    std::string name = GoodFridayRecord();
    name.replace(0, 41, std::string(41, 'N'));
    std::string id = GoodFridayRecord();
    id.replace(53, 9, "goodfri X");
    std::string description = GoodFridayRecord();
    description.replace(62, 51, std::string(51, 'D'));
    std::string day_name = GoodFridayRecord(); // worked out afresh
    day_name.replace(123, 10, "Friday....");
    std::string fixed_id = FixedRecord(3); // a fixed date does not read its id
    fixed_id.replace(53, 9, "123456789");
    const std::string bytes = name + id + description + day_name + fixed_id;
    WriteBytes("holidays.dat", bytes);

    HolidayClass table;
    ASSERT_EQ(table.num_holidays, 5);
    const Holiday* h = table.Holidays.get();
    EXPECT_EQ(std::string(h[0].name), std::string(40, 'N'));
    EXPECT_STREQ(h[1].id, "goodfri ");
    EXPECT_EQ(std::string(h[2].description), std::string(50, 'D'));
    EXPECT_STREQ(h[3].day_name, "Friday...");
    EXPECT_STREQ(h[4].id, "12345678");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h[i].text_cut, i == 1) << i;

    table.CheckDates(1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h[i].show_holiday, i == 1 ? 0 : 1) << i;
    EXPECT_EQ(h[1].days_left, 3); // left as stored
    EXPECT_EQ(h[0].days_left, 4);
    EXPECT_STREQ(h[3].day_name, "Friday");
    // Nothing the rules wrote differs from what was stored, except for the records whose
    // results changed, and those only in their results.
    const std::string saved = table.Encode();
    ASSERT_EQ(saved.size(), bytes.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(saved.substr(i * 133u, 113), bytes.substr(i * 133u, 113)) << i;
    std::string unshown = id;
    unshown[113] = 0; // show_holiday
    EXPECT_EQ(saved.substr(133, 133), unshown);
}

// Every field is saved as it was read, bytes after a terminator and a text that fills its
// field included, unless the program changed its value.
TEST_F(HolidayFileTest, FieldsAreSavedAsReadUnlessChanged) {
    std::string r = GoodFridayRecord();
    r.replace(15, 26, std::string(26, '\x7f'));        // after the name's terminator
    r.replace(62 + 35, 51 - 35, std::string(16, 'z')); // after the description's
    r.replace(123 + 7, 3, "abc");                      // after the weekday name's
    std::string full = FixedRecord(1);
    full.replace(0, 41, std::string(41, 'F'));  // a name that fills its field
    full.replace(53, 9, "not read!");           // the unused id of a fixed date
    full.replace(62, 51, std::string(51, 'd')); // a description that fills its field
    const std::string bytes = r + full;
    WriteBytes("holidays.dat", bytes);

    HolidayClass table;
    ASSERT_EQ(table.num_holidays, 2);
    EXPECT_EQ(table.Encode(), bytes);
    std::filesystem::remove("holidays.dat");
    ASSERT_EQ(table.SaveFile(), 1);
    EXPECT_EQ(ReadBytes("holidays.dat"), bytes);

    // A changed field is written afresh, its text followed by zero bytes; the others stay.
    Holiday& good_friday = table.Holidays[0];
    good_friday.name[11] = '\0'; // the trailing blanks trimmed
    good_friday.enabled = 0;
    CopyText(good_friday.day_name, "Sunday");
    std::string expected = bytes;
    expected.replace(11, 30, std::string(30, '\0'));
    expected[41] = 0;
    expected.replace(123, 10, std::string("Sunday") + std::string(4, '\0'));
    Holiday& fixed = table.Holidays[1];
    fixed.notify_days = 99;
    CopyText(fixed.description, "Short");
    expected[133 + 43] = 99;
    expected.replace(133 + 62, 51, std::string("Short") + std::string(46, '\0'));
    EXPECT_EQ(table.Encode(), expected);

    // A record made by the program, never read, has zero bytes after its texts.
    Holiday made;
    CopyText(made.name, "Made");
    EXPECT_EQ(Encoded(made), std::string("Made") + std::string(129, '\0'));
}

TEST_F(HolidayFileTest, ReloadingDiscardsChangesInMemory) {
    FixedToday today(1, 1, 2025);
    const std::string bytes = GoodFridayRecord() + Records(1);
    WriteBytes("holidays.dat", bytes);
    HolidayClass table;
    table.Holidays[0].enabled = 0;
    table.Holidays[1].notify_days = 400;
    table.Holidays[1].name[7] = '\0';
    table.CheckDates(1);
    ASSERT_NE(Encoded(table.Holidays[1]), FixedRecord(0));

    table.ReadFile();
    ASSERT_EQ(table.num_holidays, 2);
    EXPECT_EQ(Encoded(table.Holidays[0]) + Encoded(table.Holidays[1]), bytes);
}

TEST_F(HolidayFileTest, AFailedSaveKeepsTheOldFileWhole) {
    WriteBytes("holidays.dat", Records(2));
    const std::string before = ReadBytes("holidays.dat");
    HolidayClass table;
    table.num_holidays = 100;
    for (int i = 0; i < 100; ++i)
        table.Holidays[i] = table.Holidays[i % 2];

    const auto save_on_a_full_disk = [&] {
        IgnoreFileSizeSignal();
        LimitFileSize(4096); // the "disk" fills after 30 records
        const int result = table.SaveFile();
        std::_Exit(result == 0 && ReadBytes("holidays.dat") == before ? 0 : 1);
    };
    EXPECT_EXIT(save_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadBytes("holidays.dat"), before);
}

TEST_F(HolidayFileTest, SaveReportsAFileItCannotReplace) {
    std::filesystem::create_directory("holidays.dat");
    std::filesystem::create_directory("holidays.dat/inside");
    HolidayClass table;
    EXPECT_EQ(table.num_holidays, 0);
    EXPECT_EQ(table.SaveFile(), 0);
    EXPECT_TRUE(std::filesystem::is_directory("holidays.dat/inside"));
}

TEST_F(HolidayFileTest, DecodesAndEncodesInMemory) {
    HolidayClass table;
    ASSERT_EQ(table.num_holidays, 0); // no file here
    table.Decode(GoodFridayRecord() + Records(1) + "x");
    EXPECT_EQ(table.num_holidays, 2);
    EXPECT_EQ(table.Encode(), GoodFridayRecord() + Records(1));
    table.Decode(Records(101));
    EXPECT_EQ(table.num_holidays, 100);
    EXPECT_EQ(table.Encode(), Records(100));
    table.Decode("");
    EXPECT_EQ(table.num_holidays, 0);
    EXPECT_FALSE(std::filesystem::exists("holidays.dat"));
}

TEST_F(HolidayFileTest, ASaveWhoseRenameFailsKeepsTheOldFile) {
    WriteBytes("holidays.dat", Records(2));
    HolidayClass table;
    table.num_holidays = 1;
    struct NoRename : FileWriter {
        int RenameAt(int, const char*, const char*, unsigned) override { return errno = EIO, -1; }
    } no_rename;
    EXPECT_EQ(table.SaveFile(no_rename), 0);
    EXPECT_EQ(ReadBytes("holidays.dat"), Records(2));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(HolidayFileTest, ASpecialFileGivesAnEmptyTableAndIsNeverReplaced) {
    for (const SpecialFile kind : kSpecialFiles) {
        SCOPED_TRACE(NameOf(kind));
        MakeSpecialFile(kind, "holidays.dat");
        HolidayClass table;
        EXPECT_EQ(table.num_holidays, 0);
        table.Decode(Records(2)); // even with holidays in memory
        EXPECT_EQ(table.SaveFile(), 0);
        table.ReadFile();
        EXPECT_EQ(table.SaveFile(), 0);
        EXPECT_TRUE(IsSpecialFile(kind, "holidays.dat"));
        std::filesystem::remove_all("holidays.dat");
    }
}

TEST_F(HolidayFileTest, AFileThatCannotBeReadIsNeverReplaced) {
    WriteBytes("holidays.dat", Records(2));
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of any mode";
    ::chmod("holidays.dat", 0200);
    HolidayClass table;
    EXPECT_EQ(table.num_holidays, 0);
    EXPECT_EQ(table.SaveFile(), 0);
    ::chmod("holidays.dat", 0600);
    EXPECT_EQ(ReadBytes("holidays.dat"), Records(2));
}

TEST_F(HolidayFileTest, AReadErrorKeepsTheFileFromBeingReplaced) {
    if (!MakeFileThatFailsToRead("holidays.dat"))
        GTEST_SKIP() << "no file here whose reading fails";
    HolidayClass table;
    EXPECT_EQ(table.num_holidays, 0);
    EXPECT_EQ(table.SaveFile(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink("holidays.dat"));
}

} // namespace
