// File, Export Calendar and File, Import Calendar, driven through the real menu, file dialogs
// and message boxes.

#include "calendar/calendar_loader.h"
#include "events/events.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

class CalendarMenuTest : public ProgramTest {
protected:
    void SetUp() override {
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kYearly, 10, 3, 1960, 14, "Zo\xEB", "Birthday"));
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
        Start();
    }

    // Chooses File, text from the menu bar, as a click on it would.
    void ChooseFileMenuItem(const QString& text) {
        QMenuBar* bar = Frame()->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        for (QAction* entry : bar->actions())
            if (entry->text().remove('&') == "File" && entry->menu())
                for (QAction* item : entry->menu()->actions())
                    if (item->text().remove('&') == text) {
                        ASSERT_TRUE(item->isEnabled());
                        item->trigger();
                        return;
                    }
        FAIL() << "no File item " << text.toStdString();
    }

    QStringList Lines() const { return RowTexts(Frame()->findChild<QListView*>()); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Answers the next file dialog with path (or cancels it, for an empty path), after noting
// whether it was one for saving. The path goes into the dialog's file name box as typing
// puts it there, not through QFileDialog::selectFile: that leaves the box as it is while the
// box has the focus, which it takes once the dialog's window is active, and whether that
// came before this answer depends on the machine's load (the name suggested before was
// saved to, or the box stayed empty, Open disabled, and the dialog open for ever). A dialog
// that will not take the answer is closed and the test fails, rather than waiting.
void AnswerFileDialog(const std::string& path, bool* was_file_dialog, bool* for_saving) {
    AnswerNextModal([=](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        *was_file_dialog = dialog != nullptr;
        if (!dialog) {
            window->close();
            return;
        }
        *for_saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        if (path.empty()) {
            dialog->reject();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            ADD_FAILURE() << "the file dialog has no file name box";
            dialog->reject();
            return;
        }
        name->setText(QString::fromStdString(path));
        if (!ClickButton(dialog, *for_saving ? "Save" : "Open")) {
            ADD_FAILURE() << "the file dialog does not take " << path;
            dialog->reject();
        }
    });
}

TEST_F(CalendarMenuTest, ExportWritesTheCalendarToTheChosenFile) {
    bool file_dialog = false, saving = false;
    AnswerFileDialog("", &file_dialog, &saving);
    ChooseFileMenuItem("Export Calendar...");
    EXPECT_TRUE(file_dialog);
    EXPECT_TRUE(saving);
    const std::vector<std::string> before = Names();

    AnswerFileDialog(dir.File("mine.ics"), &file_dialog, &saving);
    ChooseFileMenuItem("Export Calendar...");
    EXPECT_EQ(PendingModalAnswers(), 0);
    const std::string text = ReadBytes(dir.File("mine.ics"));
    EXPECT_TRUE(text.starts_with("BEGIN:VCALENDAR\r\n"));
    EXPECT_TRUE(text.ends_with("END:VCALENDAR\r\n"));
    EXPECT_NE(text.find("SUMMARY:Anna\r\n"), std::string::npos);
    EXPECT_NE(text.find("SUMMARY:Zo\xC3\xAB\r\n"), std::string::npos);
    EXPECT_NE(text.find("DTSTART;VALUE=DATE:19600320\r\n"), std::string::npos);
    // The one new file, no temporary ones beside it.
    std::vector<std::string> after = before;
    after.push_back("mine.ics");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Names(), after);
}

TEST_F(CalendarMenuTest, ImportShowsTheSummaryAndAddsOnlyWhenTheUserAgrees) {
    WriteBytes(dir.File("friends.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Carla\r\n"
                                        "BDAY:--0318\r\nEND:VCARD\r\n"
                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n"
                                        "BDAY:1960-03-20\r\nEND:VCARD\r\n"
                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nobody\r\nEND:VCARD\r\n");
    const std::string before = ReadBytes("events.dat");
    bool file_dialog = false, saving = true;
    MessageBoxSeen seen;
    AnswerFileDialog(dir.File("friends.vcf"), &file_dialog, &saving);
    AnswerNextMessageBox(IDNO, &seen);
    ChooseFileMenuItem("Import Calendar...");
    EXPECT_TRUE(file_dialog);
    EXPECT_FALSE(saving);
    EXPECT_EQ(seen.text, "1 new event, 1 already there, 1 skipped.\n"
                         "Skipped \"Nobody\": the contact has no birthday or anniversary.\n"
                         "\nAdd the new events?");
    EXPECT_EQ(seen.caption, "Import Calendar");
    EXPECT_EQ(seen.answers, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(ReadBytes("events.dat"), before);
    EXPECT_FALSE(Lines().join("\n").contains("Carla"));

    AnswerFileDialog(dir.File("friends.vcf"), &file_dialog, &saving);
    AnswerNextMessageBox(IDYES);
    ChooseFileMenuItem("Import Calendar...");
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_EQ(ReadBytes("events.dat").size(), 3u * 112);
    EXPECT_TRUE(Lines().join("\n").contains("Carla"));
}

// A name as long as the file would be a line of megabytes in the box, which takes seconds to
// lay out: the box shows the start of each line.
TEST_F(CalendarMenuTest, TheSummaryShowsTheStartOfALongLine) {
    const std::string name(100'000, 'a');
    WriteBytes(dir.File("long.vcf"),
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + name + "\r\nBDAY:--0318\r\nEND:VCARD\r\n");
    bool file_dialog = false, saving = true;
    MessageBoxSeen seen;
    AnswerFileDialog(dir.File("long.vcf"), &file_dialog, &saving);
    AnswerNextMessageBox(IDNO, &seen);
    ChooseFileMenuItem("Import Calendar...");
    EXPECT_EQ(seen.text, "1 new event, 0 already there, 0 skipped.\n"
                         "Changed \"" +
                             std::string(148, 'a') +
                             "...\n"
                             "\nAdd the new events?");
}

TEST_F(CalendarMenuTest, ImportOfAFileThatIsNoCalendarSaysSoAndWritesNothing) {
    WriteBytes(dir.File("notes.ics"), "just some notes\n");
    const std::string before = ReadBytes("events.dat");
    bool file_dialog = false, saving = true;
    MessageBoxSeen seen;
    AnswerFileDialog(dir.File("notes.ics"), &file_dialog, &saving);
    AnswerNextMessageBox(IDOK, &seen);
    ChooseFileMenuItem("Import Calendar...");
    EXPECT_EQ(seen.text, "The file is not a calendar (iCalendar) or contacts (vCard) file.");
    EXPECT_EQ(seen.answers, std::vector<int>{IDOK});
    EXPECT_EQ(ReadBytes("events.dat"), before);
}

// Without the calendar module both commands say why at once, before any file is asked for,
// and the program goes on; with it back, they work again.
TEST_F(CalendarMenuTest, WithoutTheCalendarModuleBothCommandsSaySoAndAskNothing) {
    const std::string missing = dir.File("nowhere/quillane-calendar.so");
    SetCalendarModulePath(missing.c_str());
    const std::string before = ReadBytes("events.dat");
    for (const char* item : {"Export Calendar...", "Import Calendar..."}) {
        SCOPED_TRACE(item);
        MessageBoxSeen seen;
        AnswerNextMessageBox(IDOK, &seen);
        ChooseFileMenuItem(item);
        EXPECT_EQ(PendingModalAnswers(), 0); // no file dialog came
        EXPECT_EQ(seen.caption, QString(item).remove("...").toStdString());
        EXPECT_TRUE(
            seen.text.starts_with("The calendar module " + missing + " could not be loaded: "))
            << seen.text;
        EXPECT_EQ(seen.answers, std::vector<int>{IDOK});
    }
    EXPECT_EQ(ReadBytes("events.dat"), before);

    SetCalendarModulePath(QUILLANE_CALENDAR_MODULE);
    bool file_dialog = false, saving = false;
    AnswerFileDialog(dir.File("mine.ics"), &file_dialog, &saving);
    ChooseFileMenuItem("Export Calendar...");
    EXPECT_TRUE(file_dialog);
    EXPECT_TRUE(ReadBytes(dir.File("mine.ics")).starts_with("BEGIN:VCALENDAR\r\n"));
}

} // namespace
