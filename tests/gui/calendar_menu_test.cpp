// File, Export Calendar and File, Import Calendar, driven through the real menu, file dialogs
// and message boxes.

#include "events/events.h"
#include "gui/file_dialogs.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QListView>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// Counts every position where what begins, stepping on by one character, so overlapping matches
// would count too. Text without a match gives 0. An empty what matches at each position and gives
// text.size() + 1.
int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Each test starts with the program running on two yearly birthdays, Anna on 20 March and Zoë on
// 10 March, and a copy of the holiday table. The counts the tests expect (2 events exported, 2
// already there, 2 + 15 records) rest on these two.
class CalendarMenuTest : public ProgramTest {
protected:
    // The data files are written before Start(), so that the program finds them when it comes up.
    void SetUp() override {
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        // \xEB is ë as a single Latin-1 byte; the export test checks that it leaves as UTF-8.
        list.Add(MakeEvent(R::kYearly, 10, 3, 1960, 14, "Zo\xEB", "Birthday"));
        EventsFile file("events.dat");
        // WriteFile returns 1 on success; an ASSERT, since without this file the counts in the
        // tests below mean nothing.
        ASSERT_EQ(file.WriteFile(&list), 1);
        fs::copy_file(QUILLANE_HOLIDAY_TABLE, "holidays.dat");
        Start();
    }

    void ChooseFileMenuItem(const QString& text) { ChooseMenuItem("File", text); }

    // Chooses File, Import Calendar... on path and answers the summary's box; what it showed.
    MessageBoxSeen Import(const std::string& path, int answer) {
        // Both answers are queued before the menu item is chosen: the dialogs run inside that
        // call, and seen is read as soon as it returns. Queued later, they would find the dialogs
        // already waiting.
        FileDialogSeen file_dialog;
        MessageBoxSeen seen;
        AnswerNextFileDialog(path, &file_dialog);
        AnswerNextMessageBox(answer, &seen);
        ChooseFileMenuItem("Import Calendar...");
        EXPECT_TRUE(file_dialog.shown);
        EXPECT_EQ(seen.caption, "Import Calendar");
        return seen;
    }

    QStringList Lines() const { return RowTexts(Frame()->findChild<QListView*>()); }

    // The file names in the test's directory, without their paths. Directory iteration has no
    // fixed order, so they are sorted to make two listings comparable.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CalendarMenuTest, ExportWritesTheCalendarToTheChosenFile) {
    FileDialogSeen file_dialog;
    AnswerNextFileDialog("", &file_dialog);
    ChooseFileMenuItem("Export Calendar...");
    EXPECT_TRUE(file_dialog.shown);
    EXPECT_TRUE(file_dialog.saving);
    // Taken after the first run of the command and before the one that writes, so the comparison
    // further down covers the files of the second run.
    const std::vector<std::string> before = Names();

    AnswerNextFileDialog(dir.File("mine.ics"), &file_dialog);
    MessageBoxSeen written;
    AnswerNextMessageBox(IDOK, &written);
    ChooseFileMenuItem("Export Calendar...");
    // Zero shows that both queued answers were used: the file dialog and the message box each
    // appeared.
    EXPECT_EQ(PendingModalAnswers(), 0);
    const std::string text = ReadBytes(dir.File("mine.ics"));
    // Once the file is written, the program says how many of each it holds.
    const int holidays = Occurrences(text, "-holiday@quillane\r\n");
    EXPECT_GT(holidays, 1);
    // The line end in the searched text ties the match to the end of a line, so the same words
    // inside a longer line do not count.
    EXPECT_EQ(Occurrences(text, "-event@quillane\r\n"), 2);
    EXPECT_EQ(written.text,
              "Exported 2 events and " + std::to_string(holidays) + " holidays to mine.ics.");
    EXPECT_EQ(written.caption, "Quillane");
    EXPECT_EQ(written.answers, std::vector<int>{IDOK});
    EXPECT_TRUE(text.starts_with("BEGIN:VCALENDAR\r\n"));
    EXPECT_TRUE(text.ends_with("END:VCALENDAR\r\n"));
    EXPECT_NE(text.find("SUMMARY:Anna\r\n"), std::string::npos);
    // The byte EB stored in events.dat comes out as the two bytes C3 AB.
    EXPECT_NE(text.find("SUMMARY:Zo\xC3\xAB\r\n"), std::string::npos);
    // Anna's day 20, month 3 and year 1960 from SetUp, written as year, month, day.
    EXPECT_NE(text.find("DTSTART;VALUE=DATE:19600320\r\n"), std::string::npos);
    // The one new file, no temporary ones beside it.
    std::vector<std::string> after = before;
    after.push_back("mine.ics");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Names(), after);

    // A file that cannot be written is said under the command's caption, and nothing is
    // counted: a second box would take the answer left for it.
    MessageBoxSeen refused, counted;
    // events.dat is a regular file, so a path that goes through it as a directory fails with "Not
    // a directory", whatever permissions the user running the tests has.
    AnswerNextFileDialog(dir.File("events.dat/mine.ics"), &file_dialog);
    AnswerNextMessageBox(IDOK, &refused);
    AnswerNextMessageBox(IDOK, &counted);
    ChooseFileMenuItem("Export Calendar...");
    EXPECT_EQ(refused.text, "The calendar could not be written: Not a directory.");
    EXPECT_EQ(refused.caption, "Export Calendar");
    EXPECT_FALSE(counted.shown);
    EXPECT_EQ(PendingModalAnswers(), 1);
    // Drops the answer that was left unused on purpose.
    ClearModalAnswers();
}

// The program's own export read back: its events are there already and its holidays, the
// table's own, are one line however many.
TEST_F(CalendarMenuTest, TheProgramsOwnExportComesBackAsOneLineForItsHolidays) {
    FileDialogSeen file_dialog;
    MessageBoxSeen written;
    AnswerNextFileDialog(dir.File("mine.ics"), &file_dialog);
    AnswerNextMessageBox(IDOK, &written);
    ChooseFileMenuItem("Export Calendar...");
    const int holidays = Occurrences(ReadBytes(dir.File("mine.ics")), "-holiday@quillane\r\n");
    // More than one is needed to show that the holidays share a single line, and the expected text
    // below says "items" in the plural.
    ASSERT_GT(holidays, 1);
    EXPECT_NE(written.text.find(" and " + std::to_string(holidays) + " holidays "),
              std::string::npos)
        << written.text;

    const std::string before = ReadBytes("events.dat");
    const MessageBoxSeen seen = Import(dir.File("mine.ics"), IDOK);
    const std::string n = std::to_string(holidays);
    EXPECT_EQ(seen.text, "0 new events, 2 already there, " + n + " skipped.\nSkipped " + n +
                             " items: it is a holiday of Quillane's own table.");
    // With no new events there is nothing to agree to, so the box offers OK alone instead of Yes
    // and No.
    EXPECT_EQ(seen.answers, std::vector<int>{IDOK});
    EXPECT_EQ(ReadBytes("events.dat"), before);
}

// What the import's box shows of larger files: the first new events and how many more, the
// skipped by reason; past its lines, how many it leaves out.
TEST_F(CalendarMenuTest, TheSummaryNamesTheFirstNewEventsAndCountsTheSkipped) {
    // Fifteen contacts with birthdays from 1 to 15 April, given without a year (--0401), and after
    // the 5th, 10th and 15th one without a date: 15 new, 3 skipped.
    std::string cards;
    for (int i = 1; i <= 15; ++i) {
        char card[96];
        std::snprintf(
            card, sizeof card,
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Friend %02d\r\nBDAY:--04%02d\r\nEND:VCARD\r\n", i, i);
        cards += card;
        if (i % 5 == 0)
            cards += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Nobody\r\nEND:VCARD\r\n";
    }
    WriteBytes(dir.File("friends.vcf"), cards);
    // Builds one event with n as its UID and in its summary. END follows lines directly, so lines
    // must be empty or end in a line break of its own.
    const auto item = [](int n, const char* lines) {
        return "BEGIN:VEVENT\r\nUID:" + std::to_string(n) + "\r\nSUMMARY:Item " +
               std::to_string(n) + "\r\n" + lines + "END:VEVENT\r\n";
    };
    std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 1; i <= 12; ++i)
        calendar += item(i, "DTSTART;VALUE=DATE:20270801\r\nRRULE:FREQ=YEARLY\r\n");
    // One item per reason for skipping, so that none share a line in the summary. The last has no
    // start date at all.
    const char* const skipped[] = {
        "DTSTART;VALUE=DATE:20270104\r\nRRULE:FREQ=WEEKLY\r\n",
        "DTSTART:20270104T090000\r\nRRULE:FREQ=DAILY\r\n",
        "DTSTART;VALUE=DATE:20280714\r\nRRULE:FREQ=YEARLY;INTERVAL=4\r\n",
        "DTSTART;VALUE=DATE:20270110\r\nRRULE:FREQ=MONTHLY;COUNT=6\r\n",
        "DTSTART;VALUE=DATE:20270105\r\nRRULE:FREQ=MONTHLY;BYDAY=1TU\r\n",
        "DTSTART;VALUE=DATE:20270131\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n",
        "DTSTART;VALUE=DATE:20270801\r\nDTEND;VALUE=DATE:20270815\r\n",
        "DTSTART;VALUE=DATE:20270801\r\nRECURRENCE-ID;VALUE=DATE:20270731\r\n",
        "DTSTART;VALUE=DATE:20270801\r\nRDATE;VALUE=DATE:20270901\r\n",
        "",
    };
    // Raised before use, so the skipped items are numbered 101 to 110, apart from the new ones, 1
    // to 12.
    int n = 100;
    for (const char* lines : skipped)
        calendar += item(++n, lines);
    WriteBytes(dir.File("many.ics"), calendar + "END:VCALENDAR\r\n");

    std::string friends, items;
    // The box names ten new events, hence "5 more" of 15 and "2 more" of 12. The contacts' dates
    // have no year and show as 04/01; the calendar's show as 08/01/2027.
    for (int i = 1; i <= 10; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "04/%02d, Friend %02d, yearly\n", i, i);
        friends += line;
        std::snprintf(line, sizeof line, "08/01/2027, Item %d, yearly\n", i);
        items += line;
    }
    struct Case {
        const char* file;
        std::string text;
    };
    // The three contacts skipped for the same reason share one line with a count and no name,
    // while the calendar's items, each with its own reason, are named.
    const Case cases[] = {
        {"friends.vcf", "15 new events, 0 already there, 3 skipped.\nNew events:\n" + friends +
                            "... and 5 more.\n"
                            "Skipped 3 items: the contact has no birthday or anniversary.\n"
                            "\nAdd the new events?"},
        // 23 lines, of which the box shows 21 and counts the rest.
        {"many.ics", "12 new events, 0 already there, 10 skipped.\nNew events:\n" + items +
                         "... and 2 more.\n"
                         "Skipped \"Item 101\": repeats weekly.\n"
                         "Skipped \"Item 102\": repeats more often than monthly.\n"
                         "Skipped \"Item 103\": repeats only every few years.\n"
                         "Skipped \"Item 104\": its repetition has an end date.\n"
                         "Skipped \"Item 105\": repeats on a weekday or week rather than a fixed "
                         "day.\n"
                         "Skipped \"Item 106\": repeats on the last day of the month.\n"
                         "Skipped \"Item 107\": it lasts more than one day.\n"
                         "Skipped \"Item 108\": it changes one date of another item.\n"
                         "... and 2 more.\n"
                         "\nAdd the new events?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Answering No keeps events.dat as it was, so the second file is again compared with the
        // two birthdays from SetUp.
        const MessageBoxSeen seen = Import(dir.File(c.file), IDNO);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.answers, (std::vector<int>{IDYES, IDNO}));
    }
    Import(dir.File("friends.vcf"), IDYES);
    // 2 birthdays and 15 friends, at 112 bytes a record. Had a No above added anything, the file
    // would be larger.
    EXPECT_EQ(ReadBytes("events.dat").size(), 17u * 112);
}

TEST_F(CalendarMenuTest, ImportShowsTheSummaryAndAddsOnlyWhenTheUserAgrees) {
    // One contact for each outcome: Carla is new, Anna has the name and date of the birthday in
    // SetUp and is already there, and Nobody has no date and is skipped.
    WriteBytes(dir.File("friends.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Carla\r\n"
                                        "BDAY:--0318\r\nEND:VCARD\r\n"
                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n"
                                        "BDAY:1960-03-20\r\nEND:VCARD\r\n"
                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nobody\r\nEND:VCARD\r\n");
    const std::string before = ReadBytes("events.dat");
    FileDialogSeen file_dialog;
    MessageBoxSeen seen;
    AnswerNextFileDialog(dir.File("friends.vcf"), &file_dialog);
    AnswerNextMessageBox(IDNO, &seen);
    ChooseFileMenuItem("Import Calendar...");
    EXPECT_TRUE(file_dialog.shown);
    EXPECT_FALSE(file_dialog.saving);
    EXPECT_EQ(seen.text, "1 new event, 1 already there, 1 skipped.\n"
                         "New events:\n"
                         "03/18, Carla, yearly\n"
                         "Skipped \"Nobody\": the contact has no birthday or anniversary.\n"
                         "\nAdd the new events?");
    EXPECT_EQ(seen.caption, "Import Calendar");
    EXPECT_EQ(seen.answers, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(ReadBytes("events.dat"), before);
    // The window must not show the declined event either, not just the file.
    EXPECT_FALSE(Lines().join("\n").contains("Carla"));

    // The same file once more: after a No its new event is still offered, and Yes adds it.
    AnswerNextFileDialog(dir.File("friends.vcf"), &file_dialog);
    AnswerNextMessageBox(IDYES);
    ChooseFileMenuItem("Import Calendar...");
    EXPECT_EQ(PendingModalAnswers(), 0);
    // The 2 birthdays from SetUp and Carla; Anna is not stored twice.
    EXPECT_EQ(ReadBytes("events.dat").size(), 3u * 112);
    EXPECT_TRUE(Lines().join("\n").contains("Carla"));
}

// A name as long as the file would be a line of megabytes in the box, which takes seconds to
// lay out: the box shows the start of each line.
TEST_F(CalendarMenuTest, TheSummaryShowsTheStartOfALongLine) {
    const std::string name(100'000, 'a');
    WriteBytes(dir.File("long.vcf"),
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + name + "\r\nBDAY:--0318\r\nEND:VCARD\r\n");
    FileDialogSeen file_dialog;
    MessageBoxSeen seen;
    AnswerNextFileDialog(dir.File("long.vcf"), &file_dialog);
    AnswerNextMessageBox(IDNO, &seen);
    ChooseFileMenuItem("Import Calendar...");
    // The event keeps 20 letters of the name, and a "Changed" line reports that. That line is cut
    // to 160 characters: 9 for the opening words and quote, 148 letters and 3 dots.
    EXPECT_EQ(seen.text, "1 new event, 0 already there, 0 skipped.\n"
                         "New events:\n"
                         "03/18, " +
                             std::string(20, 'a') +
                             ", yearly\n"
                             "Changed \"" +
                             std::string(148, 'a') +
                             "...\n"
                             "\nAdd the new events?");
}

TEST_F(CalendarMenuTest, ImportOfAFileThatIsNoCalendarSaysSoAndWritesNothing) {
    WriteBytes(dir.File("notes.ics"), "just some notes\n");
    const std::string before = ReadBytes("events.dat");
    FileDialogSeen file_dialog;
    MessageBoxSeen seen;
    AnswerNextFileDialog(dir.File("notes.ics"), &file_dialog);
    AnswerNextMessageBox(IDOK, &seen);
    ChooseFileMenuItem("Import Calendar...");
    EXPECT_EQ(seen.text, "The file is not a calendar (iCalendar) or contacts (vCard) file.");
    // The refusal is a plain notice with OK, not the summary's question.
    EXPECT_EQ(seen.answers, std::vector<int>{IDOK});
    EXPECT_EQ(ReadBytes("events.dat"), before);
}

} // namespace
