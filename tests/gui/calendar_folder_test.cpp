// Setup, Calendar Folder, and the folder kept in step while the window runs: the dialog, the
// folder dialog and the setting; a file put into the folder, changed or removed by another
// program reaching the list; Modify and Delete reaching the folder's files.

#include "calendar/calendar_folder.h"
#include "events/events.h"
#include "gui/dark_palette.h"
#include "gui/entry_fields.h"
#include "gui/file_dialogs.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "gui/spin.h"
#include "services/calendar_folder_setting.h"
#include "services/program_settings.h"
#include "shell/quillane.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// A yearly birthday as a phone's calendar writes it.
std::string PhoneItem(const std::string& uid, const std::string& name, const char* date) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//Calendar//EN\r\nBEGIN:VEVENT\r\n"
           "UID:" +
           uid + "\r\nDTSTAMP:19950301T120000Z\r\nDTSTART;VALUE=DATE:" + date +
           "\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:" + name + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The names of the .ics files in folder, sorted.
std::vector<std::string> ItemFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".ics")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The notice box the folder's steps show, when one is open.
QMessageBox* Notice() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->windowTitle() == "Calendar Folder")
            return box;
    return nullptr;
}

// The Calendar Folder dialog as a test sees it.
struct FolderDialog {
    explicit FolderDialog(QWidget* window) : w(window) {}
    QString Shown() const { return w->findChild<QLineEdit*>("id101")->text(); }
    QString State() const { return w->findChild<QLabel*>("id105")->text(); }
    QAbstractButton* Button(const char* id) const { return w->findChild<QAbstractButton*>(id); }
    // Presses Choose... and answers the folder dialog with path, typed as a user types it
    // (empty: cancelled). Whether a folder dialog opened.
    bool Choose(const std::string& path) {
        bool folder_dialog = false;
        AnswerNextModal([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            folder_dialog = dialog && dialog->fileMode() == QFileDialog::Directory &&
                            dialog->testOption(QFileDialog::ShowDirsOnly);
            if (!dialog || path.empty()) {
                window->close();
                return;
            }
            // Typed into the name box; a name with a quote, which the box takes for a list of
            // names, by going into the folder instead.
            if (path.find('"') == std::string::npos)
                dialog->findChild<QLineEdit*>("fileNameEdit")
                    ->setText(QString::fromStdString(path));
            else
                dialog->setDirectory(QString::fromStdString(path));
            if (!ClickButton(dialog, "Choose")) {
                ADD_FAILURE() << "the folder dialog does not take " << path;
                dialog->reject();
            }
        });
        EXPECT_TRUE(ClickButton(w, "Choose..."));
        return folder_dialog;
    }
    QWidget* w;
};

class CalendarFolderTest : public ProgramTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetCalendarFolderSetting({}));
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        ASSERT_EQ(EventsFile("events.dat").WriteFile(&list), 1);
        fs::copy_file(QUILLANE_HOLIDAY_TABLE, "holidays.dat");
    }
    void TearDown() override {
        if (QMessageBox* box = Notice())
            box->close();
        ProgramTest::TearDown();
        EXPECT_TRUE(SetCalendarFolderSetting({}));
    }
    // Opens Setup, Calendar Folder... and runs act in the dialog, which is closed after.
    void InFolderDialog(const std::function<void(FolderDialog&)>& act) {
        bool shown = false;
        AnswerNextModal([&](QWidget* w) {
            shown = w->windowTitle() == "Calendar Folder";
            FolderDialog d(w);
            if (shown)
                act(d);
            ClickButton(w, "Close");
        });
        ChooseMenuItem("Setup", "Calendar Folder...");
        EXPECT_TRUE(shown);
    }
    bool Shows(const QString& text) const {
        for (const QString& line : RowTexts(Window()->Widget()->findChild<QListView*>("id101")))
            if (line.contains(text))
                return true;
        return false;
    }
    fs::path folder = dir.path() / "calendar";
};

// The folder is shown whole, whatever its name holds, and what the window keeps in
// quillane.conf is the folder that the core's reader (quillane-list's too) finds there.
TEST_F(CalendarFolderTest, TheFolderChosenIsShownAndKeptAsTheCoreReadsItAndNoneSwitchesItOff) {
    const std::vector<std::string> names = {
        "My Calendar",     "a, b",         "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC",
        "say \"hi\"",      "x;y=z #1 [c]", "back\\slash",
        " lead and trail "};
    Start();
    InFolderDialog([&](FolderDialog& d) {
        EXPECT_EQ(d.Shown(), "None");
        EXPECT_EQ(d.State(), "Off: no iCalendar files are kept.");
        EXPECT_FALSE(d.Button("id104")->isEnabled()); // None
        for (const std::string& name : names) {
            const fs::path chosen = dir.path() / name;
            fs::create_directory(chosen);
            EXPECT_TRUE(d.Choose(chosen.string())) << name;
            EXPECT_EQ(d.Shown().toStdString(), chosen.string());
            EXPECT_EQ(d.State(), "Each event is kept there as an iCalendar file.");
            EXPECT_TRUE(d.Button("id104")->isEnabled());
            EXPECT_EQ(CalendarFolderSetting(), chosen.string());
            EXPECT_EQ(ConfiguredCalendarFolder(), chosen.string()) << name;
        }
        // A long folder is shown whole, on more lines: the screenshot shows it.
        const fs::path deep = dir.path() / "Documents" / "Calendars shared with the family" /
                              "vdirsyncer" / "personal";
        fs::create_directories(deep);
        EXPECT_TRUE(d.Choose(deep.string()));
        d.w->grab().save(ScreenshotDir() + "/calendar-folder.png");
        EXPECT_TRUE(d.Choose((dir.path() / names.back()).string()));
        // A cancelled choice keeps the folder.
        const std::string last = (dir.path() / names.back()).string();
        EXPECT_TRUE(d.Choose(""));
        EXPECT_EQ(ConfiguredCalendarFolder(), last);

        d.Button("id104")->setFocus();
        EXPECT_TRUE(ClickButton(d.w, "None"));
        EXPECT_EQ(d.Shown(), "None");
        EXPECT_FALSE(d.Button("id104")->isEnabled());
        EXPECT_EQ(d.w->focusWidget(), d.Button("id103"))
            << d.w->focusWidget()->objectName().toStdString(); // the focus left on Choose...
        EXPECT_EQ(ConfiguredCalendarFolder(), "");
        EXPECT_EQ(CalendarFolderSetting(), "");
    });
    // Switched off, the key stays with an empty value (off), the other settings with it.
    const std::string conf = ReadBytes(ProgramSettingsPath());
    EXPECT_NE(conf.find("[Calendar]\nFolder="), std::string::npos) << conf;
    EXPECT_NE(conf.find("NotifyWhenDue=false"), std::string::npos) << conf;
}

// Keyboard alone: Alt+C opens the folder dialog, Alt+N switches off, Escape closes.
TEST_F(CalendarFolderTest, TheDialogWorksByKeyboard) {
    fs::create_directory(folder);
    ASSERT_TRUE(SetCalendarFolderSetting(folder.string()));
    Start();
    bool chooser = false, closed = false;
    AnswerNextModal([&](QWidget* w) {
        FolderDialog d(w);
        EXPECT_EQ(d.Shown().toStdString(), folder.string());
        // The folder first, so that a screen reader starts with it.
        EXPECT_EQ(w->focusWidget(), w->findChild<QLineEdit*>("id101"));
        AnswerNextModal([&](QWidget* dialog) {
            chooser = qobject_cast<QFileDialog*>(dialog) != nullptr;
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // A mnemonic clicks a moment later.
        QTest::keyClick(w, Qt::Key_C, Qt::AltModifier);
        EXPECT_GE(WaitFor([&] { return chooser; }), 0);
        EXPECT_EQ(d.Shown().toStdString(), folder.string());
        // Back from the folder dialog, as a window manager gives the focus back.
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_N, Qt::AltModifier);
        EXPECT_GE(WaitFor([&] { return d.Shown() == "None"; }), 0);
        QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
        closed = !w->isVisible();
    });
    ChooseMenuItem("Setup", "Calendar Folder...");
    EXPECT_TRUE(chooser);
    EXPECT_TRUE(closed);
    EXPECT_EQ(ConfiguredCalendarFolder(), "");
}

// At start the folder's changes are taken in before the list is first filled, and what was
// taken in is told once the window is up, in a box that waits for no answer.
TEST_F(CalendarFolderTest, AtStartWhatTheFolderGotIsInTheFirstListAndTold) {
    fs::create_directory(folder);
    WriteBytes((folder / "phone-carl.ics").string(), PhoneItem("phone-carl", "Carl", "19600322"));
    ASSERT_TRUE(SetCalendarFolderSetting(folder.string()));
    // Taken in with the data files, before the window is made and fills its list.
    app = std::make_unique<TquillaneApp>();
    app->InitApplication();
    QStringList names;
    for (const auto& event : *app->events)
        names << QString::fromLatin1(event->name);
    EXPECT_EQ(names, QStringList({"Anna", "Carl"}));
    app->InitInstance();
    ASSERT_NE(Frame(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    EXPECT_TRUE(Shows("Carl"));
    EXPECT_TRUE(Shows("Anna"));
    // Anna's item written beside the phone's, which keeps its name.
    EXPECT_EQ(ItemFiles(folder).size(), 2u);
    EXPECT_TRUE(fs::exists(folder / "phone-carl.ics"));
    ASSERT_GE(WaitFor([] { return Notice() != nullptr; }), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Notice()->text().startsWith("From the calendar folder: 1 event added."))
        << Notice()->text().toStdString();
}

// The whole loop with another program (a sync program) working in the folder: what it puts
// there is listed within a moment, but not while a dialog is open; Modify rewrites the file of
// that item under its own name (its UID) and Delete removes it; a file it removes deletes its
// event.
TEST_F(CalendarFolderTest, FilesOfAnotherProgramReachTheListAndModifyAndDeleteReachTheFolder) {
    fs::create_directory(folder);
    ASSERT_TRUE(SetCalendarFolderSetting(folder.string()));
    Start();
    const std::vector<std::string> at_start = ItemFiles(folder);
    ASSERT_EQ(at_start.size(), 1u); // Anna's
    const std::string anna_file = at_start.front();

    ASSERT_TRUE(WriteByOtherProcess((folder / "phone-bob.ics").string(),
                                    PhoneItem("phone-bob", "Bob", "19600318"), false));
    const qint64 ms = WaitFor([&] { return Shows("Bob"); });
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 2000);
    // Told without a modal window: the program goes on meanwhile.
    ASSERT_NE(Notice(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Notice()->text().startsWith("From the calendar folder: 1 event added."))
        << Notice()->text().toStdString();
    // Beside the window: its list and menu stay in view.
    EXPECT_FALSE(Notice()->frameGeometry().intersects(Frame()->frameGeometry()));
    Notice()->close();

    // Modify Bob into Bobby while another item arrives; that one waits for the setup to close.
    bool taken_while_open = true;
    AnswerNextModal([&](QWidget* setup) {
        EXPECT_TRUE(WriteByOtherProcess((folder / "phone-dora.ics").string(),
                                        PhoneItem("phone-dora", "Dora", "19600324"), true));
        Spin(300);
        QListView* list = setup->findChild<QListView*>("id9");
        int bob = -1;
        for (int i = 0; i < RowCount(list); ++i)
            if (RowText(list, i).contains("Bob"))
                bob = i;
        ASSERT_GE(bob, 0);
        list->setCurrentIndex(Row(list, bob));
        AnswerNextModal([](QWidget* entry) {
            TypeOver(EntryFields(entry).name, "Bobby");
            ClickButton(entry, "OK");
        });
        ClickButton(setup, "Modify");
        taken_while_open = Shows("Dora") || Notice() != nullptr;
        ClickButton(setup, "Exit");
    });
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
    EXPECT_FALSE(taken_while_open);
    EXPECT_GE(WaitFor([&] { return Shows("Dora"); }), 0);
    EXPECT_TRUE(Shows("Bobby"));
    const std::string bob_item = ReadBytes((folder / "phone-bob.ics").string());
    EXPECT_NE(bob_item.find("UID:phone-bob\r\n"), std::string::npos) << bob_item;
    EXPECT_NE(bob_item.find("SUMMARY:Bobby\r\n"), std::string::npos) << bob_item;
    EXPECT_EQ(ItemFiles(folder),
              (std::vector<std::string>{anna_file, "phone-bob.ics", "phone-dora.ics"}));
    if (QMessageBox* box = Notice())
        box->close();

    // Delete Bobby: its file goes, the others stay.
    AnswerNextModal([&](QWidget* setup) {
        QListView* list = setup->findChild<QListView*>("id9");
        for (int i = 0; i < RowCount(list); ++i)
            if (RowText(list, i).contains("Bobby"))
                list->setCurrentIndex(Row(list, i));
        AnswerNextMessageBox(IDYES);
        ClickButton(setup, "Delete");
        ClickButton(setup, "Exit");
    });
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
    EXPECT_FALSE(Shows("Bobby"));
    EXPECT_EQ(ItemFiles(folder), (std::vector<std::string>{anna_file, "phone-dora.ics"}));

    // The sync program removes Anna's file: Anna goes from the list and from events.dat.
    fs::remove(folder / anna_file);
    EXPECT_GE(WaitFor([&] { return !Shows("Anna"); }), 0);
    Events saved;
    EventsFile("events.dat").ReadFile(&saved);
    ASSERT_EQ(saved.GetItemsInContainer(), 1);
}

// An item the program cannot hold is named in the notice once, and stays in the folder as it
// was; a later change there tells only what is new.
TEST_F(CalendarFolderTest, AnItemThatCannotBeHeldIsToldOnceAndLeftAsItIs) {
    fs::create_directory(folder);
    ASSERT_TRUE(SetCalendarFolderSetting(folder.string()));
    Start();
    std::string weekly = PhoneItem("phone-gym", "Gym", "19950306");
    weekly.replace(weekly.find("FREQ=YEARLY"), 11, "FREQ=WEEKLY");
    ASSERT_TRUE(WriteByOtherProcess((folder / "phone-gym.ics").string(), weekly, false));
    ASSERT_GE(WaitFor([] { return Notice() != nullptr; }), 0);
    const QString told = Notice()->text();
    EXPECT_TRUE(told.contains("\"Gym\" (phone-gym.ics)")) << told.toStdString();
    EXPECT_FALSE(told.contains("added")) << told.toStdString();
    Notice()->close();
    EXPECT_FALSE(Shows("Gym"));

    ASSERT_TRUE(WriteByOtherProcess((folder / "phone-eve.ics").string(),
                                    PhoneItem("phone-eve", "Eve", "19600319"), false));
    ASSERT_GE(WaitFor([&] { return Shows("Eve") && Notice() != nullptr; }), 0);
    EXPECT_FALSE(Notice()->text().contains("Gym")) << Notice()->text().toStdString();
    EXPECT_EQ(ReadBytes((folder / "phone-gym.ics").string()), weekly);
}

// With the folder on, File, Import Calendar of an item the program wrote there (a phone's
// export of Anna, renamed) updates Anna instead of adding a copy, and her item keeps its name.
TEST_F(CalendarFolderTest, ImportOfAnItemTheProgramWroteUpdatesItsEvent) {
    fs::create_directory(folder);
    ASSERT_TRUE(SetCalendarFolderSetting(folder.string()));
    Start();
    const std::vector<std::string> files = ItemFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    std::string item = ReadBytes((folder / files.front()).string());
    const std::size_t name = item.find("SUMMARY:Anna\r\n");
    ASSERT_NE(name, std::string::npos) << item;
    item.replace(name, 14, "SUMMARY:Anna Maria\r\n");
    WriteBytes(dir.File("export.ics"), item);

    FileDialogSeen seen;
    MessageBoxSeen asked;
    AnswerNextFileDialog(dir.File("export.ics"), &seen);
    AnswerNextMessageBox(IDYES, &asked);
    ChooseMenuItem("File", "Import Calendar...");
    EXPECT_NE(asked.text.find("Update the changed events?"), std::string::npos) << asked.text;
    ASSERT_EQ(app->events->GetItemsInContainer(), 1);
    EXPECT_TRUE(Shows("Anna Maria"));
    EXPECT_EQ(ItemFiles(folder), files);
    EXPECT_NE(ReadBytes((folder / files.front()).string()).find("SUMMARY:Anna Maria\r\n"),
              std::string::npos);
}

} // namespace
