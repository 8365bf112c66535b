// The options dialog, opened with the reminder window's Options command and driven as a user
// drives it: what quillane.ini holds afterwards, byte for byte, and what the Test button
// played, heard through SDL's disk audio driver.

#include "core/crt.h"
#include "dialogs/init_dlg.h"
#include "dialogs/options_dlg.h"
#include "gui/dark_palette.h"
#include "gui/entry_fields.h"
#include "gui/file_dialogs.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "gui/window_rect.h"
#include "services/recorded_sound.h"
#include "shell/quillane.h"
#include "test_support.h"
#include "window/frame_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A settings file as a user's editor might leave it: a line the program does not know, and
// lines in another order than the program writes them.
constexpr char kUsersFile[] = "soundenabled=0\r\nsoundfile=chime.wav\r\nkept=?\r\nsortby=2\r\n";

struct OptionsView {
    explicit OptionsView(QWidget* window)
        : w(window), dialog(dynamic_cast<TOptionsDlg*>(TWindow::FromWidget(window))),
          name(window->findChild<QLineEdit*>("id101")),
          enabled(window->findChild<QAbstractButton*>("id102")) {}
    void Press(const QString& text) const {
        EXPECT_TRUE(ClickButton(w, text)) << text.toStdString();
    }
    QWidget* w;
    TOptionsDlg* dialog;
    QLineEdit* name;
    QAbstractButton* enabled;
};

class OptionsTest : public ProgramTest {
protected:
    TempDir out; // the recordings, away from the working directory's files
    const std::string recording = out.File("played.raw");

    void SetUp() override {
        RecordSoundTo(recording);
        WriteBytes("quillane.ini", kUsersFile);
        Start();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        CloseSoundDevice();
        SetSoundPlayerPath(QUILLANE_PLAYER_EXE);
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }

    // Opens the dialog with Options on the menu bar, acts in it, and leaves it with Cancel
    // unless act closed it.
    void InOptions(std::function<void(OptionsView&)> act) {
        bool ran = false;
        AnswerNextModal([&](QWidget* w) {
            ran = true;
            OptionsView v(w);
            if (!v.dialog || !v.name || !v.enabled)
                ADD_FAILURE() << "not the options dialog";
            else
                act(v);
            if (w->isVisible())
                ClickButton(w, "Cancel");
        });
        QAction* options = nullptr;
        for (QAction* a : Frame()->findChild<QMenuBar*>()->actions())
            if (a->text().remove('&') == "Options")
                options = a;
        ASSERT_NE(options, nullptr);
        options->trigger();
        EXPECT_TRUE(ran);
    }
};

TEST_F(OptionsTest, OpensCentredOnTheSettingsAndOkAlwaysRewritesTheFile) {
    InOptions([&](OptionsView& v) {
        EXPECT_EQ(v.w->windowTitle(), "Quillane Options");
        EXPECT_EQ(v.name->text(), "chime.wav");
        EXPECT_FALSE(v.enabled->isChecked());
        EXPECT_EQ(v.name->maxLength(), 79);
        // Centred over the reminder window (532 x 280 at 134, 269): 134 + (532 - 272) / 2
        // and 269 + (280 - 214) / 2.
        EXPECT_EQ(Rectangle(Window()->WindowRect()), Rectangle({134, 269, 532, 280}));
        EXPECT_EQ(Rectangle(v.dialog->WindowRect()), Rectangle({264, 302, 272, 214}));
        v.Press("OK"); // nothing changed
    });
    EXPECT_EQ(ReadBytes("quillane.ini"), "sortby=2\r\nsoundfile=chime.wav\r\nsoundenabled=0\r\n");

    InOptions([&](OptionsView& v) {
        TypeOver(v.name, "sounds/bell and = sign.oga");
        Click(v.enabled);
        v.Press("OK");
    });
    EXPECT_EQ(ReadBytes("quillane.ini"),
              "sortby=2\r\nsoundfile=sounds/bell and = sign.oga\r\nsoundenabled=1\r\n");
    EXPECT_EQ(TextOf(app->ConfigData.SoundFile), "sounds/bell and = sign.oga");
    EXPECT_EQ(app->ConfigData.SoundEnabled, 1);
    EXPECT_EQ(app->SoundPlayed, 1) << "switched on now, the sound plays at the next start";

    // A box cleared and the field emptied are stored as well.
    InOptions([&](OptionsView& v) {
        EXPECT_TRUE(v.enabled->isChecked());
        v.name->selectAll();
        QTest::keyClick(v.name, Qt::Key_Delete);
        Click(v.enabled);
        QTest::keyClick(v.name, Qt::Key_Return); // Enter is the default button, OK
    });
    EXPECT_EQ(ReadBytes("quillane.ini"), "sortby=2\r\nsoundfile=\r\nsoundenabled=0\r\n");
}

TEST_F(OptionsTest, CancelAfterChangesWritesNothingAndKeepsTheSettings) {
    const ConfigDataStruct before = app->ConfigData;
    InOptions([&](OptionsView& v) {
        TypeOver(v.name, "other.wav");
        Click(v.enabled);
        v.Press("Cancel");
    });
    InOptions([&](OptionsView& v) {
        EXPECT_EQ(v.name->text(), "chime.wav");
        EXPECT_FALSE(v.enabled->isChecked());
        Click(v.enabled);
        QTest::keyClick(v.name, Qt::Key_Escape);
    });
    EXPECT_EQ(ReadBytes("quillane.ini"), kUsersFile);
    EXPECT_EQ(TextOf(app->ConfigData.SoundFile), TextOf(before.SoundFile));
    EXPECT_EQ(app->ConfigData.SoundEnabled, before.SoundEnabled);
}

TEST_F(OptionsTest, AFailedWriteAfterOkIsToldAndTheSettingsAreKept) {
    fs::remove("quillane.ini");
    fs::create_directory("quillane.ini"); // the new file cannot replace a directory
    MessageBoxSeen error;
    InOptions([&](OptionsView& v) {
        TypeOver(v.name, "other.wav");
        AnswerNextMessageBox(IDOK, &error);
        v.Press("OK");
    });
    EXPECT_EQ(error.text, "Problem writing to file : quillane.ini  Is a directory.");
    EXPECT_EQ(error.caption, "Error");
    EXPECT_EQ(error.answers, std::vector<int>{IDOK});
    EXPECT_EQ(TextOf(app->ConfigData.SoundFile), "other.wav");
    EXPECT_TRUE(fs::is_directory("quillane.ini"));
}

TEST_F(OptionsTest, TestPlaysTheTextInTheFieldWithTheBoxClear) {
    const Tone tone{11000, 100, kSoundRate / 4};
    WriteTone("tone.wav", tone);
    InOptions([&](OptionsView& v) {
        ASSERT_FALSE(v.enabled->isChecked());
        TypeOver(v.name, "tone.wav"); // not confirmed with OK
        MessageBoxSeen seen;
        AnswerNextMessageBox(IDOK, &seen); // answers a message box, should one come
        v.Press("Test");
        EXPECT_FALSE(seen.shown) << seen.text;
        EXPECT_EQ(PendingModalAnswers(), 1);
        ClearModalAnswers();
        EXPECT_TRUE(v.w->isVisible());
        std::this_thread::sleep_for(std::chrono::milliseconds(250 + 400));
    });
    EXPECT_EQ(ReadBytes("quillane.ini"), kUsersFile) << "Test stores nothing";
    EXPECT_EQ(LoudFrames(RecordedLeft(recording), 11000, 11001).frames, tone.frames);
}

// The message's first line is the one the program always had; the second says why.
constexpr char kNotASound[] =
    "Error Playing Sound file\nIt is not a sound file that can be played (WAV, Ogg, FLAC or MP3).";
constexpr char kNoOutput[] = "Error Playing Sound file\nThere is no audio output.";

TEST_F(OptionsTest, TestOfAFileThatCannotBePlayedSaysWhyAndLeavesTheDialogAsItWas) {
    WriteBytes("not-a-sound.wav", "soundfile=chime.wav\r\n");
    WriteBytes("empty.wav", "");
    fs::create_directory("folder.wav");
    // A format chunk of 0 channels, on which the decoder crashes (in its own process).
    std::string no_channels = WavBytes(ToneFrames({8000, 100, 4410}));
    no_channels[22] = 0;
    WriteBytes("no-channels.wav", no_channels);
    // A WAV header over no chunks at all, which the decoder turns down.
    WriteBytes("no-chunks.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"missing.wav", "Error Playing Sound file\nThe file does not exist."},
        {"", "Error Playing Sound file\nNo file is named."},
        {"not-a-sound.wav", kNotASound},
        {"empty.wav", kNotASound},
        {"folder.wav", kNotASound},
        {"no-channels.wav", kNotASound},
        {"no-chunks.wav", kNotASound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InOptions([&](OptionsView& v) {
            TypeOver(v.name, c.name);
            if (!v.enabled->isChecked())
                Click(v.enabled);
            v.name->setCursorPosition(2);
            MessageBoxSeen seen;
            AnswerNextMessageBox(IDOK, &seen);
            v.Press("Test");
            EXPECT_TRUE(seen.shown);
            EXPECT_EQ(seen.text, c.message);
            EXPECT_EQ(seen.caption, "Error");
            EXPECT_EQ(seen.answers, std::vector<int>{IDOK});
            EXPECT_FALSE(seen.has_icon);
            EXPECT_TRUE(v.w->isVisible());
            EXPECT_EQ(v.name->text(), c.name);
            EXPECT_TRUE(v.enabled->isChecked());
            // Any text is taken on OK.
            v.Press("OK");
        });
        EXPECT_EQ(ReadBytes("quillane.ini"),
                  "sortby=2\r\nsoundfile=" + std::string(c.name) + "\r\nsoundenabled=1\r\n");
    }
    EXPECT_EQ(LoudFrames(RecordedLeft(recording), 1).frames, 0);
}

// A file that plays, where nothing can play it: no audio driver, one whose device cannot be
// opened (the disk driver's file in a folder that is not there), or no player.
TEST_F(OptionsTest, TestOfAGoodFileWithoutAudioOutputSaysWhy) {
    WriteTone("tone.wav", {11000, 100, 4410});
    const struct {
        const char* driver;
        std::string device_file;
        const char* player;
        std::string message;
    } cases[] = {
        {"no-such-driver", recording, QUILLANE_PLAYER_EXE, kNoOutput},
        {"disk", out.File("no-such-folder/played.raw"), QUILLANE_PLAYER_EXE, kNoOutput},
        {"disk", recording, "/no-such-folder/quillane-player",
         "Error Playing Sound file\nThe sound player (quillane-player) is missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + " " + c.driver + " " + c.device_file);
        // The options open the device, with the settings of that moment.
        CloseSoundDevice();
        ::setenv("SDL_AUDIODRIVER", c.driver, 1);
        ::setenv("SDL_DISKAUDIOFILE", c.device_file.c_str(), 1);
        SetSoundPlayerPath(c.player);
        InOptions([&](OptionsView& v) {
            TypeOver(v.name, "tone.wav");
            MessageBoxSeen seen;
            AnswerNextMessageBox(IDOK, &seen);
            v.Press("Test");
            EXPECT_EQ(seen.text, c.message);
            EXPECT_EQ(seen.caption, "Error");
            EXPECT_TRUE(v.w->isVisible());
        });
    }
    // And with a device again, it plays.
    RecordSoundTo(recording);
    InOptions([&](OptionsView& v) {
        TypeOver(v.name, "tone.wav");
        MessageBoxSeen seen;
        AnswerNextMessageBox(IDOK, &seen);
        v.Press("Test");
        EXPECT_FALSE(seen.shown) << seen.text;
        ClearModalAnswers();
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 400));
    });
    EXPECT_EQ(LoudFrames(RecordedLeft(recording), 11000, 11001).frames, 4410);
}

TEST_F(OptionsTest, TheNameTakesAtMost79CharactersAndNoControlCharacters) {
    const QString long_name = QString("a").repeated(70) + "/b/c/d.wav/e";
    InOptions([&](OptionsView& v) {
        TypeOver(v.name, long_name);
        EXPECT_EQ(v.name->text(), long_name.left(79));
        TypeOver(v.name, "a\tb\nc\rd\x7f"
                         "e\u0085f.wav");
        EXPECT_EQ(v.name->text(), "abcdef.wav");
        Paste(v.name, "\nline.wav");
        EXPECT_EQ(v.name->text(), "abcdef.wav");
        v.Press("OK");
    });
    EXPECT_EQ(ReadBytes("quillane.ini"), "sortby=2\r\nsoundfile=abcdef.wav\r\nsoundenabled=0\r\n");
}

TEST_F(OptionsTest, TheNameCompletesFromTheWorkingDirectoryButNeverToANameItCannotTake) {
    WriteBytes("chime.wav", "");
    WriteBytes("chord.oga", "");
    WriteBytes("ch\nline.wav", ""); // a file name may hold a line feed; the settings cannot
    fs::create_directory("sounds");
    WriteBytes("sounds/bell.wav", "");
    InOptions([&](OptionsView& v) {
        QCompleter* completer = v.name->completer();
        ASSERT_NE(completer, nullptr);
        v.name->setFocus();
        TypeOver(v.name, "ch");
        // The directory is read in the background.
        QStringList offered;
        auto offers = [&] {
            completer->setCompletionPrefix(v.name->text());
            offered.clear();
            QAbstractItemModel* m = completer->completionModel();
            for (int row = 0; row < m->rowCount(); ++row)
                offered << m->index(row, 0).data().toString();
            offered.sort();
            return offered.size() >= 2;
        };
        ASSERT_TRUE(QTest::qWaitFor(offers, 5000)) << offered.join(",").toStdString();
        // Seen by the model, and not offered.
        auto* files = qobject_cast<QFileSystemModel*>(completer->model());
        ASSERT_NE(files, nullptr);
        EXPECT_TRUE(files->index(QDir::current().filePath("ch\nline.wav")).isValid());
        EXPECT_EQ(offered, QStringList({"chime.wav", "chord.oga"}));

        // Chosen in the list as a user does, from the keyboard. The list may still be brought
        // up to date from the background (on a slow machine), which clears the choice: then
        // the user chooses again.
        const auto choose = [&] {
            if (v.name->text() != "ch")
                TypeOver(v.name, "ch");
            if (!completer->popup()->isVisible())
                completer->complete();
            QAbstractItemView* popup = completer->popup();
            for (int row = 0; row < popup->model()->rowCount(); ++row)
                if (popup->model()->index(row, 0).data().toString() == "chord.oga")
                    popup->setCurrentIndex(popup->model()->index(row, 0));
            if (!popup->isVisible() || popup->currentIndex().data().toString() != "chord.oga")
                return false;
            QTest::keyClick(popup, Qt::Key_Return);
            return v.name->text() == "chord.oga";
        };
        EXPECT_TRUE(QTest::qWaitFor(choose, 5000)) << v.name->text().toStdString();

        TypeOver(v.name, "sounds/b");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                completer->setCompletionPrefix(v.name->text());
                return completer->currentCompletion() == "sounds/bell.wav";
            },
            5000));
        const QString absolute = QDir::currentPath() + "/sounds/b";
        TypeOver(v.name, absolute);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                completer->setCompletionPrefix(v.name->text());
                return completer->currentCompletion() == absolute + "ell.wav";
            },
            5000));
        completer->popup()->hide();
        v.Press("Cancel");
    });
}

// While the completion list is open, the first click on Test tests: the press that closes
// the list also reaches the button (a name that cannot be played, so that the message shows).
TEST_F(OptionsTest, AClickOnTestWhileTheCompletionListIsOpenTestsAtOnce) {
    WriteBytes("chime.wav", ""); // the one name offered: a list of one line, above Test
    InOptions([&](OptionsView& v) {
        QCompleter* completer = v.name->completer();
        ASSERT_NE(completer, nullptr);
        v.w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v.w));
        v.name->setFocus();
        // Typed as a user types, so that the list comes up itself once the directory is read.
        const auto list_open = [&] {
            if (!completer->popup()->isVisible()) {
                TypeOver(v.name, "c");
                QTest::keyClicks(v.name, "h");
            }
            return completer->popup()->isVisible() && completer->popup()->model()->rowCount() == 1;
        };
        ASSERT_TRUE(QTest::qWaitFor(list_open, 5000));
        ASSERT_EQ(v.name->text(), "ch");

        auto* test = v.w->findChild<QAbstractButton*>("id103");
        ASSERT_NE(test, nullptr);
        // Where the list does not cover the button: a click there is meant for the button.
        const QPoint at = test->rect().center();
        ASSERT_FALSE(completer->popup()->geometry().contains(test->mapToGlobal(at)));
        MessageBoxSeen seen;
        AnswerNextMessageBox(IDOK, &seen);
        // Through the window system, as the mouse does: a popup takes the press first.
        QTest::mouseClick(v.w->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          test->mapTo(v.w, at));
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.shown; }, 2000));
        EXPECT_EQ(seen.text, "Error Playing Sound file\nThe file does not exist.");
        EXPECT_FALSE(completer->popup()->isVisible());
        EXPECT_EQ(v.name->text(), "ch");
        if (!seen.shown)
            ClearModalAnswers();
    });
}

// Screenshots in a light and a dark palette, for anyone to look at.
TEST_F(OptionsTest, ScreenshotsInLightAndDark) {
    InLightAndDark([&](const char* look, const QPalette&, const QString& folder) {
        InOptions([&](OptionsView& v) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(v.w));
            EXPECT_TRUE(v.w->grab().save(folder + "/options-" + QString::fromUtf8(look) + ".png"));
        });
    });
}

// Browse, with a home and a configuration folder of the test's own.
class OptionsBrowseTest : public OptionsTest {
protected:
    void SetUp() override {
        fs::create_directories(config.path() / "quillane");
        WriteBytes((config.path() / "quillane" / "quillane.conf").string(),
                   "[Notifications]\nNotifyWhenDue=false\n");
        fs::create_directory(home.path() / "sounds");
        OptionsTest::SetUp();
    }
    QAbstractButton* Browse(const OptionsView& v) const {
        return v.w->findChild<QAbstractButton*>("id130");
    }

    TempDir home;
    TempDir config;
    ScopedEnv home_env{"HOME", home.path().c_str()};
    ScopedEnv config_env{"XDG_CONFIG_HOME", config.path().c_str()};
    const std::string sounds = fs::canonical(home.path()).string() + "/sounds";
};

// The names a file dialog lists in its folder, once it has read at least that many (the
// folder is read in the background); what it lists by then.
QStringList Listed(QFileDialog* dialog, int at_least) {
    auto* view = dialog->findChild<QListView*>("listView");
    QStringList names;
    if (!view)
        return names;
    (void)QTest::qWaitFor(
        [&] {
            names.clear();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                names << view->model()->index(row, 0, root).data().toString();
            return names.size() >= at_least;
        },
        3000);
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Browse opens the desktop's file dialog on the sound files the program plays, whatever the
// case of their names (the types are told on the button too); the file chosen fills the field
// and is what Test plays and OK keeps.
TEST_F(OptionsBrowseTest, BrowseOffersTheSoundFilesAndTheOneChosenFillsTheField) {
    const Tone tone{9000, 100, 4410};
    WriteTone(sounds + "/bell.wav", tone);
    for (const char* other : {"chord.oga", "voice.opus", "Song.FLAC", "tune.mp3", "old.ogg",
                              "notes.txt", "cover.jpg", "bell.wav.bak"})
        WriteBytes(sounds + "/" + other, "x");
    InOptions([&](OptionsView& v) {
        QAbstractButton* browse = Browse(v);
        ASSERT_NE(browse, nullptr);
        EXPECT_EQ(browse->text(), "&Browse...");
        for (const char* format : {"WAV", "Ogg", "FLAC", "MP3"})
            EXPECT_TRUE(browse->toolTip().contains(format)) << browse->toolTip().toStdString();
        FileDialogSeen seen;
        QStringList listed;
        AnswerNextFileDialog(sounds + "/bell.wav", &seen, [&](QFileDialog* dialog) {
            dialog->setDirectory(QString::fromStdString(sounds)); // as the user goes there
            listed = Listed(dialog, 6);
        });
        Click(browse);
        EXPECT_TRUE(seen.shown);
        EXPECT_FALSE(seen.saving);
        EXPECT_EQ(seen.caption, "Sound File");
        EXPECT_EQ(seen.filter, "Sounds (*.wav *.ogg *.oga *.opus *.flac *.mp3)");
        EXPECT_EQ(listed, QStringList({"bell.wav", "chord.oga", "old.ogg", "Song.FLAC", "tune.mp3",
                                       "voice.opus"}));
        EXPECT_EQ(v.name->text().toStdString(), sounds + "/bell.wav");
        MessageBoxSeen box;
        AnswerNextMessageBox(IDOK, &box);
        v.Press("Test");
        EXPECT_FALSE(box.shown) << box.text;
        ClearModalAnswers();
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 400));
        v.Press("OK");
    });
    EXPECT_EQ(ReadBytes("quillane.ini"),
              "sortby=2\r\nsoundfile=" + sounds + "/bell.wav\r\nsoundenabled=0\r\n");
    EXPECT_EQ(LoudFrames(RecordedLeft(recording), 9000, 9001).frames, tone.frames);
}

// A file in the data directory is named as the sound call finds it there; a name the
// settings cannot keep (past 79 characters, or with a character cp1252 lacks) is told and
// leaves the field as it was, as does Cancel.
TEST_F(OptionsBrowseTest, AChosenNameTheSettingsCannotKeepLeavesTheFieldAsItWas) {
    const std::string long_folder = sounds + "/" + std::string(79 - sounds.size(), 'a');
    fs::create_directory(long_folder);
    const struct {
        std::string chosen; // empty: cancelled
        std::string field;  // the field's text after
        const char* told;   // the message, if any
    } cases[] = {
        {"", "chime.wav", nullptr},
        {dir.File("bell.wav"), "bell.wav", nullptr},
        {sounds + "/caf\xC3\xA9.wav", sounds + "/caf\xC3\xA9.wav", nullptr},
        {long_folder + "/x.wav", "chime.wav",
         "The name of that file, with its folders, is longer than the 79 characters that the "
         "settings keep: move it to a folder with a shorter name, or choose another."},
        {sounds + "/\xE6\x97\xA5.wav", "chime.wav",
         "The name of that file has characters that the settings cannot keep: rename it, or "
         "choose another."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        if (!c.chosen.empty())
            WriteBytes(c.chosen, "");
        InOptions([&](OptionsView& v) {
            ASSERT_EQ(v.name->text(), "chime.wav");
            FileDialogSeen seen;
            MessageBoxSeen told;
            AnswerNextFileDialog(c.chosen, &seen);
            if (c.told)
                AnswerNextMessageBox(IDOK, &told);
            Click(Browse(v));
            EXPECT_TRUE(seen.shown);
            EXPECT_EQ(told.text, c.told ? c.told : "");
            EXPECT_EQ(v.name->text().toStdString(), c.field);
            EXPECT_TRUE(v.w->isVisible());
        });
    }
}

// Browse stands after the field on the Tab path, the rest in their order; Alt+B presses it.
TEST_F(OptionsBrowseTest, BrowseFollowsTheFieldOnTheTabPathAndAltBPressesIt) {
    InOptions([&](OptionsView& v) {
        v.w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v.w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == v.name; }));
        QStringList path;
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            path << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(path, QStringList({"id130", "id102", "id1", "id2", "id998", "id103", "id101"}));

        FileDialogSeen seen;
        AnswerNextFileDialog("", &seen);
        QTest::keyClick(v.w, Qt::Key_B, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.shown; })); // a press shown first
        if (!seen.shown)
            ClearModalAnswers();
    });
}

} // namespace
