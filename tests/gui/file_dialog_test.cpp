// The file dialogs (File, Import Calendar and Export Calendar; Browse in the options), driven
// through the real menu and dialogs: within the screen's available area, whatever the scale
// (the test command runs the first test also on small screens at twice the scale and at 144
// dpi), and opening in the user's home or the folder last used, never in the data directory.

#include "gui/dark_palette.h"
#include "gui/file_dialogs.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "services/sound/sound.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool Soon(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 3000);
}

// The program with a home and a configuration folder of the test's own.
class FileDialogTest : public ProgramTest {
protected:
    void SetUp() override {
        fs::create_directories(config.path() / "quillane");
        // Notifications have tests of their own; and a folder remembered that is gone.
        WriteBytes(settings, "[Notifications]\nNotifyWhenDue=false\n[Files]\nLastFolder=" +
                                 home.File("gone") + "\n");
        // The options open the audio device: one that plays nothing, by the build's player.
        SetSoundPlayerPath(QUILLANE_PLAYER_EXE);
        Start();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        CloseSoundDevice();
    }

    // Opens the dialog of a menu item of File and acts on it (see AnswerNextFileDialog).
    FileDialogSeen FromFileMenu(const QString& item, const std::string& answer = "",
                                std::function<void(QFileDialog*)> also = {}) {
        FileDialogSeen seen;
        AnswerNextFileDialog(answer, &seen, std::move(also));
        ChooseMenuItem("File", item);
        EXPECT_TRUE(seen.shown) << item.toStdString();
        EXPECT_EQ(PendingModalAnswers(), 0);
        return seen;
    }

    // Opens the dialog of Browse in the options, acts on it, and leaves the options.
    FileDialogSeen FromBrowse(std::function<void(QFileDialog*)> also) {
        FileDialogSeen seen;
        bool options = false;
        AnswerNextModal([&](QWidget* w) {
            options = true;
            AnswerNextFileDialog("", &seen, also);
            EXPECT_TRUE(ClickButton(w, "Browse..."));
            ClickButton(w, "Cancel");
        });
        for (QAction* a : Frame()->findChild<QMenuBar*>()->actions())
            if (a->text().remove('&') == "Options")
                a->trigger();
        EXPECT_TRUE(options);
        EXPECT_TRUE(seen.shown);
        return seen;
    }

    TempDir home;
    TempDir config;
    ScopedEnv home_env{"HOME", home.path().c_str()};
    ScopedEnv config_env{"XDG_CONFIG_HOME", config.path().c_str()};
    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    const std::string settings = (config.path() / "quillane" / "quillane.conf").string();
};

// The frame of the window and the parts of it a user needs (the file types, Open or Save and
// Cancel) lie within the available area of the screen of the window that asked.
void ExpectWithinTheScreen(QFileDialog* dialog, const QWidget* asking, const char* where) {
    SCOPED_TRACE(where);
    const QRect room = asking->screen()->availableGeometry();
    ASSERT_TRUE(Soon([&] { return dialog->frameGeometry().size() != dialog->size(); }));
    QTest::qWait(50); // a second placement, once framed, is made at once
    const QRect frame = dialog->frameGeometry();
    EXPECT_TRUE(room.contains(frame))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " past " << room.width() << "x" << room.height();
    std::vector<QWidget*> needed{dialog->findChild<QComboBox*>("fileTypeCombo")};
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        const QString text = button->text().remove('&');
        if (text == "Cancel" || text == "Open" || text == "Save")
            needed.push_back(button);
    }
    ASSERT_EQ(needed.size(), 3u);
    for (QWidget* w : needed) {
        ASSERT_NE(w, nullptr);
        const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(w->isVisible() && room.contains(at)) << w->objectName().toStdString();
    }
}

TEST_F(FileDialogTest, EveryFileDialogStaysOnTheScreen) {
    const QRect room = Frame()->screen()->availableGeometry();
    // Where the program put its window, and with the window near the screen's far corner.
    for (bool cornered : {false, true}) {
        if (cornered) {
            Frame()->move(room.right() - 120, room.bottom() - 80);
            ASSERT_TRUE(
                Soon([&] { return Frame()->pos() == room.bottomRight() - QPoint(120, 80); }));
        }
        const char* where = cornered ? "window in the corner" : "window where it opened";
        const auto within = [&](QFileDialog* d) { ExpectWithinTheScreen(d, Frame(), where); };
        FromFileMenu("Import Calendar...", "", [&](QFileDialog* d) {
            within(d);
            if (!cornered) { // for anyone to look at
                EXPECT_TRUE(d->grab().save(ScreenshotDir() + "/import-file-dialog.png"));
            }
        });
        FromFileMenu("Export Calendar...", "", within);
        FromBrowse(within);
    }
}

TEST_F(FileDialogTest, TheyOpenInTheHomeOrTheFolderLastUsedNeverInTheDataDirectory) {
    const std::string home_folder = fs::canonical(home.path()).string();
    // At first in the home: the folder remembered is gone.
    FileDialogSeen seen = FromFileMenu("Import Calendar...");
    EXPECT_EQ(seen.folder, home_folder);
    EXPECT_NE(seen.folder, fs::canonical(dir.path()).string());
    EXPECT_EQ(FromBrowse({}).folder, home_folder);

    // A file chosen: its folder is remembered, in the program's settings, for every dialog.
    fs::create_directory(home.path() / "calendars");
    const std::string calendars = fs::canonical(home.path() / "calendars").string();
    // The export then says what it wrote.
    MessageBoxSeen exported;
    seen = FromFileMenu("Export Calendar...", calendars + "/mine.ics",
                        [&](QFileDialog*) { AnswerNextMessageBox(IDOK, &exported); });
    EXPECT_EQ(seen.folder, home_folder);
    EXPECT_TRUE(exported.text.starts_with("Exported ")) << exported.text;
    EXPECT_TRUE(fs::exists(calendars + "/mine.ics"));
    EXPECT_NE(ReadBytes(settings).find("[Files]\nLastFolder=" + calendars + "\n"),
              std::string::npos)
        << ReadBytes(settings);
    EXPECT_EQ(FromFileMenu("Import Calendar...").folder, calendars);
    EXPECT_EQ(FromBrowse({}).folder, calendars);
    // Cancelled, a dialog remembers nothing.
    EXPECT_EQ(FromFileMenu("Export Calendar...").folder, calendars);

    // Gone, back to the home.
    fs::remove_all(calendars);
    EXPECT_EQ(FromFileMenu("Export Calendar...").folder, home_folder);
}

} // namespace
