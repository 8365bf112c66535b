// The three-way merge of events.dat by whole record, and the save and reload that use it
// when another process has replaced or rewritten the file.

#include "events/events.h"
#include "events/events_merge.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// A yearly record of the name before a digit, with the digit (if any) as its notice days
// (else 14): "A" and "A3" are the same event before and after a change of its notice days.
std::string Rec(std::string_view label) {
    std::string r(112, '\0');
    const std::string_view name = label.substr(0, 1);
    const int days = label.size() > 1 ? label[1] - '0' : 14;
    r[0] = 3;      // March
    r[2] = 12;     // the 12th
    r[4] = '\xA8'; // 1960
    r[5] = 0x07;
    r[6] = static_cast<char>(days);
    r.replace(8, name.size(), name);
    r.replace(29, 8, "Birthday");
    r[48] = 1; // yearly
    r[110] = 1;
    return r;
}

// The records of labels separated by spaces.
std::string Recs(std::string_view labels) {
    std::string out;
    while (!labels.empty()) {
        const std::size_t end = labels.find(' ');
        out += Rec(labels.substr(0, end));
        labels = end == std::string_view::npos ? std::string_view() : labels.substr(end + 1);
    }
    return out;
}

// The labels of records, read back from their bytes.
std::string Labels(std::string_view bytes) {
    std::string out;
    for (std::size_t at = 0; at + 112 <= bytes.size(); at += 112) {
        if (!out.empty())
            out += ' ';
        out += bytes[at + 8];
        if (bytes[at + 6] != 14)
            out += static_cast<char>('0' + bytes[at + 6]);
    }
    return out;
}

struct MergeCase {
    const char* what;
    const char* base;
    const char* mine;
    const char* theirs;
    const char* merged;
};

const MergeCase kMergeCases[] = {
    {"nothing changed", "A B C", "A B C", "A B C", "A B C"},
    {"added here", "A B C", "A B C D", "A B C", "A B C D"},
    {"added there", "A B C", "A B C", "A B C E", "A B C E"},
    {"added on both sides", "A B C", "A B C D", "A B C E", "A B C E D"},
    {"the same added on both sides, once", "A B C", "A B C D", "A B C D", "A B C D"},
    {"deleted here, added there", "A B C", "A C", "A B C E", "A C E"},
    {"deleted there, added here", "A B C", "A B C D", "A C", "A C D"},
    {"the same deleted on both sides", "A B C", "A C", "A C", "A C"},
    {"deleted, one on each side", "A B C", "B C", "A B", "B"},
    {"changed on both sides keeps both", "A B C", "A1 B C", "A2 B C", "A2 B C A1"},
    {"the same change on both sides, once", "A B C", "A1 B C", "A1 B C", "A1 B C"},
    {"changed here, deleted there", "A B C", "A1 B C", "B C", "B C A1"},
    {"a second copy added here, one deleted there", "A A", "A A A", "A", "A A"},
    {"a copy added on both sides, once", "A A", "A A A", "A A A", "A A A"},
    {"every copy deleted there", "A A B", "A A B", "B", "B"},
    {"no base: both kept, common once", "", "A B", "B C", "B C A"},
    {"all deleted there", "A B", "A B", "", ""},
};

TEST(MergeEventRecords, MergesEachRecordByItsCountOnEachSide) {
    for (const MergeCase& c : kMergeCases)
        EXPECT_EQ(Labels(MergeEventRecords(Recs(c.base), Recs(c.mine), Recs(c.theirs))), c.merged)
            << c.what;
}

TEST(MergeEventRecords, AnyByteTellsRecordsApartAndAShortPieceIsIgnored) {
    std::string other_buffer = Rec("A");
    other_buffer[60] = 'x';
    const std::string base = Rec("A") + Rec("B");
    // Theirs changed one byte of A and holds half a record at its end.
    const std::string theirs = other_buffer + Rec("B") + std::string(50, 'z');
    const std::string merged = MergeEventRecords(base, base + Rec("C"), theirs);
    ASSERT_EQ(merged.size(), 3u * 112);
    EXPECT_EQ(merged.substr(0, 112), other_buffer);
    EXPECT_EQ(Labels(merged), "A B C");
}

TEST(MergeEventRecords, CommonRecordsAndHeldRecordsCountCopies) {
    EXPECT_EQ(Labels(CommonEventRecords(Recs("A A B C"), Recs("C A D"))), "A C");
    EXPECT_EQ(Labels(CommonEventRecords(Recs("A B"), "")), "");
    EXPECT_TRUE(HoldsEventRecords(Recs("A B C"), Recs("C A")));
    EXPECT_TRUE(HoldsEventRecords(Recs("A"), ""));
    EXPECT_FALSE(HoldsEventRecords(Recs("A B"), Recs("A A")));
    EXPECT_FALSE(HoldsEventRecords(Recs("A B"), Recs("A1")));
}

TEST(IsEventsConflictCopy, KnowsTheSyncProgramsNames) {
    const struct {
        const char* name;
        bool copy;
    } cases[] = {
        {"events.sync-conflict-20240131-101500-ABCDEF1.dat", true}, // Syncthing
        {"events (conflicted copy 2024-01-31 101500).dat", true},   // Nextcloud, ownCloud
        {"events (Anna's conflicted copy 2024-01-31).dat", true},   // Dropbox
        {"events (SFConflict anna@example.com 2024-01-31-10-15-00).dat", true}, // Seafile
        {"events.dat", false},
        {"holidays.sync-conflict-20240131-101500-ABCDEF1.dat", false},
        {"events (copy).dat", false},
        {".events.dat.quillane-123-abcdef", false},
        {"events.sync-conflict-20240131-101500-ABCDEF1.dat.tmp", false},
        {"myevents.sync-conflict-1.dat", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEventsConflictCopy(c.name), c.copy) << c.name;
}

std::string ListLabels(EventsFile& file, const Events& list) {
    return Labels(file.Encode(list));
}

class EventsFileMergeTest : public ::testing::TestWithParam<bool> {
protected:
    TempDir dir;
    WorkingDir cwd{dir.path()};
    EventsFile file{"events.dat"};
    Events list;

    void SetUp() override {
        WriteBytes("events.dat", Recs("A B C"));
        list.SetFile(&file);
        file.ReadFile(&list);
    }
    void AddHere(std::string_view label) { file.Decode(Rec(label), &list); }
};

TEST_P(EventsFileMergeTest, ASaveAfterAnotherProcessWroteMergesRecordByRecord) {
    // There B was deleted and E added, A changed; here C was deleted and D added.
    ASSERT_TRUE(WriteByOtherProcess("events.dat", Recs("A1 E C"), GetParam()));
    list.Detach(2);
    AddHere("D");
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_TRUE(file.merged_elsewhere);
    EXPECT_EQ(Labels(ReadBytes("events.dat")), "A1 E D");
    EXPECT_EQ(ListLabels(file, list), "A1 E D");
    // The next save has the merge as its base: nothing more is merged.
    AddHere("F");
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_FALSE(file.merged_elsewhere);
    EXPECT_EQ(Labels(ReadBytes("events.dat")), "A1 E D F");
}

TEST_P(EventsFileMergeTest, AReloadTakesTheChangeAndKeepsWhatIsNotYetSaved) {
    EXPECT_FALSE(file.Reload(&list));
    ASSERT_TRUE(WriteByOtherProcess("events.dat", Recs("A B C E"), GetParam()));
    ASSERT_TRUE(file.Reload(&list));
    EXPECT_FALSE(file.merged_elsewhere);
    EXPECT_EQ(ListLabels(file, list), "A B C E");
    EXPECT_FALSE(file.Reload(&list));
    // A change here that a failed save left unsaved survives the next change there.
    AddHere("D");
    ASSERT_TRUE(WriteByOtherProcess("events.dat", Recs("B C E"), GetParam()));
    ASSERT_TRUE(file.Reload(&list));
    EXPECT_TRUE(file.merged_elsewhere);
    EXPECT_EQ(ListLabels(file, list), "B C E D");
    EXPECT_EQ(Labels(ReadBytes("events.dat")), "B C E");
}

INSTANTIATE_TEST_SUITE_P(RenameOverAndInPlace, EventsFileMergeTest, ::testing::Bool(),
                         [](const auto& param_info) {
                             return param_info.param ? "InPlace" : "RenamedOver";
                         });

TEST(EventsFileMerge, OwnSavesAndAnEqualCopyAreNoChange) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    EventsFile file("events.dat");
    Events list;
    list.SetFile(&file);
    file.ReadFile(&list);
    file.Decode(Recs("A B"), &list);
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_FALSE(file.merged_elsewhere);
    EXPECT_FALSE(file.Reload(&list));
    // Replaced by a copy of the same bytes: a new inode, but nothing to take in.
    ASSERT_TRUE(WriteByOtherProcess("events.dat", Recs("A B"), false));
    EXPECT_FALSE(file.Reload(&list));
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_FALSE(file.merged_elsewhere);
}

TEST(EventsFileMerge, AFileGoneSinceTheReadIsWrittenFromTheList) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    WriteBytes("events.dat", Recs("A B"));
    EventsFile file("events.dat");
    Events list;
    list.SetFile(&file);
    file.ReadFile(&list);
    ASSERT_EQ(::unlink("events.dat"), 0);
    EXPECT_FALSE(file.Reload(&list));
    EXPECT_EQ(ListLabels(file, list), "A B");
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_EQ(Labels(ReadBytes("events.dat")), "A B");
}

TEST(EventsFileMerge, AFileMadeElsewhereAfterAStartWithoutOneIsMerged) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    EventsFile file("events.dat");
    Events list;
    list.SetFile(&file);
    file.ReadFile(&list);
    file.Decode(Rec("D"), &list);
    ASSERT_TRUE(WriteByOtherProcess("events.dat", Recs("A B"), false));
    ASSERT_EQ(file.WriteFile(&list), 1);
    EXPECT_TRUE(file.merged_elsewhere);
    EXPECT_EQ(Labels(ReadBytes("events.dat")), "A B D");
}

} // namespace
