// Help and About from the program's windows: every Help button, the Help menu and F1 reach the
// one help window with the right topic of quillane.hlp, at once and without blocking; the help
// window's contents, history, links and find; a missing file or topic; the About box.

#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "gui/dark_palette.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "help/help.h"
#include "help/help_file.h"
#include "shell/quillane.h"
#include "test_support.h"
#include "window/dialog_look.h"
#include "window/frame_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

bool Soon(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 3000);
}

QTextBrowser* Topic() {
    return HelpWindow() ? HelpWindow()->findChild<QTextBrowser*>("topic") : nullptr;
}

QString HelpTitle() {
    return HelpWindow() ? HelpWindow()->windowTitle() : QString();
}

// The topics' link targets as the help window shows them.
std::set<QString> ShownLinks() {
    std::set<QString> keys;
    for (QTextBlock b = Topic()->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() && f.anchorHref().startsWith("topic:"))
                keys.insert(f.anchorHref().mid(6));
        }
    return keys;
}

// Counts the paintings of a widget.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Whether the topic as drawn shows any pure red pixel (the colour of the test's picture).
bool ShowsRed() {
    const QImage shot = Topic()->viewport()->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(Qt::red))
                return true;
    return false;
}

// A help file whose topic 2 is `body` under the heading "Hostile".
std::string HostileHelp(const std::string& body) {
    return "<!-- topic index -->\n# Contents\n\n[Hostile](topic:2)\n"
           "<!-- topic 2 -->\n# Hostile\n\n" +
           body + "\n";
}

// Clicks a widget of the help window as the window system delivers a click: through the
// window, which a modal window blocks unless the help window is its own.
void ClickThroughWindow(QWidget* w) {
    QWindow* window = w->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      w->mapTo(w->window(), w->rect().center()));
}

// The program on 15 March 1995 in a data directory of its own that holds the help file.
class HelpTest : public ProgramTest {
protected:
    HelpFile topics = HelpFile::Parse(QString::fromStdString(ReadBytes(QUILLANE_HELP_FILE)));

    void SetUp() override {
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
        fs::copy_file(QUILLANE_HELP_FILE, "quillane.hlp");
        fs::copy_file(QUILLANE_HOLIDAY_TABLE, "holidays.dat");
        ASSERT_GE(topics.Topics().size(), 7u);
        StartActive();
    }
    void TearDown() override {
        WinHelp(nullptr, "quillane.hlp", HELP_QUIT, 0);
        EXPECT_TRUE(Soon([] { return HelpWindow() == nullptr; }));
        ProgramTest::TearDown();
    }

    // The title the help window has while it shows the topic with this key.
    QString TitleOf(const QString& key) const {
        const HelpTopic* topic = topics.Find(key);
        EXPECT_NE(topic, nullptr) << key.toStdString();
        return "Quillane Help - " + (topic ? topic->heading : QString());
    }
    // Waits until the help window shows the topic: its title, and its heading first.
    ::testing::AssertionResult Shows(const QString& key) const {
        const QString title = TitleOf(key);
        if (!Soon(
                [&] { return HelpWindow() && HelpWindow()->isVisible() && HelpTitle() == title; }))
            return ::testing::AssertionFailure() << "title \"" << HelpTitle().toStdString()
                                                 << "\", not \"" << title.toStdString() << "\"";
        const QString first = Topic()->document()->firstBlock().text();
        if (first != topics.Find(key)->heading)
            return ::testing::AssertionFailure() << "heading \"" << first.toStdString() << "\"";
        return ::testing::AssertionSuccess();
    }
    static QAbstractButton* HelpButton(QWidget* dialog) {
        return dialog->findChild<QAbstractButton*>("id998");
    }
};

TEST_F(HelpTest, EveryRequestOfTheReminderWindowShowsItsTopicInTheOneWindow) {
    const struct {
        const char* what;
        std::function<void()> ask;
        const char* key;
    } requests[] = {
        {"Help button", [&] { HelpButton(Window()->Widget())->click(); }, "2"},
        {"Help, Index", [&] { Window()->Command(24341); }, "index"},
        {"Help, Using help", [&] { Window()->Command(24345); }, "using-help"},
        {"Help button again", [&] { HelpButton(Window()->Widget())->click(); }, "2"},
    };
    QWidget* first = nullptr;
    for (const auto& r : requests) {
        SCOPED_TRACE(r.what);
        r.ask();
        EXPECT_TRUE(Shows(r.key));
        if (!first)
            first = HelpWindow();
        EXPECT_EQ(HelpWindow(), first); // the same window, reused
        int windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows += w->objectName() == "QuillaneHelp";
        EXPECT_EQ(windows, 1);
        EXPECT_FALSE(HelpWindow()->isModal());
    }
    // Beside the program: the reminder window still answers while help is open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(Frame()->findChild<QAbstractButton*>("id107"), Qt::LeftButton);
    EXPECT_TRUE(Window()->show_all);
}

TEST_F(HelpTest, F1OpensTheContentsAndNotTheWindowsOwnTopic) {
    QTest::keyClick(Frame()->findChild<QListView*>("id101"), Qt::Key_F1);
    EXPECT_TRUE(Shows("index"));
    QTest::qWait(50);
    EXPECT_EQ(HelpTitle(), TitleOf("index"));
}

TEST_F(HelpTest, TheRequestReturnsBeforeTheHelpWindowIsPainted) {
    ASSERT_EQ(HelpWindow(), nullptr);
    Window()->CmHelpIndex();
    EXPECT_EQ(HelpWindow(), nullptr); // made only once the loop runs again
    ASSERT_TRUE(Shows("index"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(HelpWindow()));

    PaintCounter paints;
    Topic()->viewport()->installEventFilter(&paints);
    QTest::qWait(20);
    paints.count = 0;
    Window()->CmHelp();
    EXPECT_EQ(HelpTitle(), TitleOf("index"));
    EXPECT_EQ(paints.count, 0);
    EXPECT_TRUE(Shows("2"));
    EXPECT_TRUE(Soon([&] { return paints.count > 0; }));
    Topic()->viewport()->removeEventFilter(&paints);
}

// The contents link every topic of the file, and every link of every topic leads to one.
TEST_F(HelpTest, TheContentsListEveryTopicAndNoLinkIsBroken) {
    std::set<QString> all;
    for (const HelpTopic& t : topics.Topics()) {
        all.insert(t.key);
        EXPECT_FALSE(t.heading.isEmpty()) << t.key.toStdString();
    }
    for (const char* key : {"index", "2", "4", "6", "7", "9", "using-help"})
        EXPECT_EQ(all.count(key), 1u) << key;

    std::set<QString> listed = all;
    listed.erase("index");
    Window()->CmHelpIndex();
    ASSERT_TRUE(Shows("index"));
    EXPECT_EQ(ShownLinks(), listed);

    for (const HelpTopic& t : topics.Topics())
        for (const QString& key : HelpFile::LinkedKeys(t.markdown))
            EXPECT_EQ(all.count(key), 1u)
                << t.key.toStdString() << " links to " << key.toStdString();
}

// From the keyboard: Tab to a link and Enter follows it; Back and Forward walk the history.
TEST_F(HelpTest, LinksBackAndForwardFromTheKeyboard) {
    Window()->CmHelpIndex();
    ASSERT_TRUE(Shows("index"));
    QWidget* help = HelpWindow();
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QAbstractButton* back = help->findChild<QAbstractButton*>("back");
    QAbstractButton* forward = help->findChild<QAbstractButton*>("forward");
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    Topic()->setFocus();
    ASSERT_TRUE(Soon([] { return Topic()->hasFocus(); }));
    QTest::keyClick(Topic(), Qt::Key_Tab); // the first link: the reminder window
    ASSERT_TRUE(Topic()->textCursor().charFormat().isAnchor() ||
                Topic()->textCursor().hasSelection());
    QTest::keyClick(Topic(), Qt::Key_Return);
    EXPECT_TRUE(Shows("2"));
    EXPECT_TRUE(back->isEnabled());

    QTest::keyClick(help, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(Shows("index"));
    EXPECT_TRUE(forward->isEnabled());
    QTest::keyClick(help, Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(Shows("2"));
    QTest::keyClick(help, Qt::Key_C, Qt::AltModifier); // Contents
    EXPECT_TRUE(Shows("index"));
    QTest::keyClick(help, Qt::Key_B, Qt::AltModifier); // Back
    EXPECT_TRUE(Shows("2"));
    EXPECT_TRUE(forward->isEnabled());

    // A new request is a new place: Forward no longer leads anywhere.
    Window()->CmHelpHelp();
    EXPECT_TRUE(Shows("using-help"));
    EXPECT_FALSE(forward->isEnabled());

    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_TRUE(Soon([&] { return !help->isVisible(); }));
    EXPECT_TRUE(Frame()->isVisible()); // closing help leaves the program running
}

TEST_F(HelpTest, FindInTopicSelectsEachPlaceInTurnAndSaysWhenThereIsNone) {
    Window()->CmHelp();
    ASSERT_TRUE(Shows("2"));
    QWidget* help = HelpWindow();
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    auto* find = help->findChild<QLineEdit*>("find");
    auto* status = help->findChild<QLabel*>("status");
    QTest::keyClick(help, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Soon([&] { return find->hasFocus(); }));

    const QString text = Topic()->toPlainText();
    const QString word = "Show All";
    const int places = text.count(word);
    ASSERT_GE(places, 2);
    QTest::keyClicks(find, word);
    const auto at = [] { return Topic()->textCursor().selectionStart(); };
    EXPECT_EQ(Topic()->textCursor().selectedText(), word);
    EXPECT_EQ(at(), text.indexOf(word));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(at(), text.indexOf(word, text.indexOf(word) + 1));
    QTest::keyClick(help, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(at(), text.indexOf(word));
    for (int i = 0; i < places; ++i) // round the end back to the first
        QTest::keyClick(help, Qt::Key_F3);
    EXPECT_EQ(at(), text.indexOf(word));
    EXPECT_EQ(status->text(), "");

    find->clear();
    QTest::keyClicks(find, "no such words here");
    EXPECT_EQ(status->text(), "Not found");
}

// A help file that appears while the program runs (the build making it) is found at the next
// request, the same request that found none, with the "not found" page still open.
TEST_F(HelpTest, AMissingFileOrTopicShowsANotFoundPage) {
    fs::remove("quillane.hlp");
    HelpButton(Window()->Widget())->click();
    ASSERT_TRUE(Soon([] { return HelpTitle() == "Quillane Help - Help file not found"; }));
    EXPECT_TRUE(HelpWindow()->isVisible());
    EXPECT_TRUE(Topic()->toPlainText().contains("quillane.hlp"));
    EXPECT_TRUE(Topic()->toPlainText().contains(QDir::currentPath() + "/quillane.hlp"));

    fs::copy_file(QUILLANE_HELP_FILE, "quillane.hlp");
    HelpButton(Window()->Widget())->click();
    EXPECT_TRUE(Shows("2"));

    WinHelp(Window(), QUILLANE_HELP_FILE, HELP_CONTEXT, 5);
    ASSERT_TRUE(Soon([] { return HelpTitle() == "Quillane Help - Help topic not found"; }));
    EXPECT_TRUE(Topic()->toPlainText().contains("context 5"));
    EXPECT_FALSE(WinHelp(Window(), "quillane.hlp", 99, 0));
    EXPECT_FALSE(WinHelp(Window(), nullptr, HELP_INDEX, 0));
}

// The event setup's Help gives its topic, and the entry's, from Add and from Modify; the help
// window stays usable beside these modal dialogs.
TEST_F(HelpTest, TheSetupAndEntryHelpButtonsOpenTheirTopicsBesideTheModalDialog) {
    const auto entry_help = [&](const char* button) {
        AnswerNextModal([&](QWidget* entry) {
            EXPECT_EQ(entry->windowTitle(), "Event Entry");
            HelpButton(entry)->click();
            EXPECT_TRUE(Shows("7")) << button;
            ClickButton(entry, "Cancel");
        });
        ASSERT_TRUE(ClickButton(QApplication::activeModalWidget(), button));
    };
    bool ran = false;
    AnswerNextModal([&](QWidget* setup) {
        ran = true;
        EXPECT_EQ(setup->windowTitle(), "Quillane - Event Setup");
        HelpButton(setup)->click();
        EXPECT_TRUE(Shows("6"));
        // Usable beside the dialog: a click on Contents reaches the help window.
        ClickThroughWindow(HelpWindow()->findChild<QAbstractButton*>("contents"));
        EXPECT_TRUE(Shows("index"));
        EXPECT_EQ(QApplication::activeModalWidget(), setup);

        entry_help("Add");
        setup->findChild<QListView*>("id9")->setCurrentIndex(
            setup->findChild<QListView*>("id9")->model()->index(0, 0));
        entry_help("Modify");
        ClickButton(setup, "Exit");
    });
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(HelpWindow()->isVisible()); // help outlives the dialog that asked
}

// Asked from Event Entry, the help window fits the screen's available area and lies where it
// covers the entry least: never over its OK button, and not over the entry at all where a
// strip of the screen beside it holds the help window at half its size.
TEST_F(HelpTest, TheHelpWindowStaysOnScreenAndOffTheEntrysOkButton) {
    bool ran = false;
    AnswerNextModal([&](QWidget* setup) {
        AnswerNextModal([&](QWidget* entry) {
            ran = true;
            EXPECT_EQ(entry->windowTitle(), "Event Entry");
            ASSERT_TRUE(Soon([&] { return entry->frameGeometry().size() != entry->size(); }));
            HelpButton(entry)->click();
            ASSERT_TRUE(Shows("7"));
            QWidget* help = HelpWindow();
            ASSERT_TRUE(Soon([&] { return help->frameGeometry().size() != help->size(); }));
            const QRect room = help->screen()->availableGeometry();
            const QRect shown = help->frameGeometry();
            EXPECT_TRUE(room.contains(shown))
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
            const QWidget* ok = entry->findChild<QWidget*>("id1");
            ASSERT_NE(ok, nullptr);
            EXPECT_FALSE(shown.intersects(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
            // Half of 680 x 560, with a frame's room.
            const QRect by = entry->frameGeometry();
            const int w = 340 + 40, h = 280 + 60;
            if (room.right() - by.right() >= w || by.left() - room.left() >= w ||
                room.bottom() - by.bottom() >= h || by.top() - room.top() >= h) {
                EXPECT_FALSE(shown.intersects(by));
            }
            ClickButton(entry, "Cancel");
        });
        ASSERT_TRUE(ClickButton(setup, "Add"));
        ClickButton(setup, "Exit");
    });
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
    EXPECT_TRUE(ran);
}

// The holiday setup's Help opens topic 9 and the options' topic 4, each beside its dialog.
TEST_F(HelpTest, TheHolidayAndOptionsHelpButtonsOpenTheirTopics) {
    QAction* options = nullptr;
    for (QAction* a : Frame()->findChild<QMenuBar*>()->actions())
        if (a->text().remove('&') == "Options")
            options = a;
    ASSERT_NE(options, nullptr);
    const struct {
        const char* topic;
        const char* title;
        std::function<void()> open;
    } dialogs[] = {
        {"9", "Quillane - Holiday Setup",
         [&] { ASSERT_TRUE(ClickButton(Window()->Widget(), "Holidays")); }},
        {"4", "Quillane Options", [&] { options->trigger(); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.topic);
        bool ran = false;
        AnswerNextModal([&](QWidget* dialog) {
            ran = true;
            EXPECT_EQ(dialog->windowTitle(), d.title);
            if (QAbstractButton* help = HelpButton(dialog)) {
                help->click();
                EXPECT_TRUE(Shows(d.topic));
                EXPECT_EQ(QApplication::activeModalWidget(), dialog);
            } else {
                ADD_FAILURE() << "no Help button";
            }
            dialog->close();
        });
        d.open();
        EXPECT_TRUE(ran);
    }
}

// F1 in a dialog opens its topic as its Help button does, wherever the focus is in it; the
// About box, which has no Help button, opens no help.
TEST_F(HelpTest, F1InADialogOpensItsTopicAsItsHelpButtonDoes) {
    QAction* options = nullptr;
    for (QAction* a : Frame()->findChild<QMenuBar*>()->actions())
        if (a->text().remove('&') == "Options")
            options = a;
    ASSERT_NE(options, nullptr);
    const auto f1 = [](QWidget* dialog) {
        // Keys reach the active window only, as they reach the user's.
        EXPECT_TRUE(Soon([&] { return QApplication::activeWindow() == dialog; }));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key_F1);
    };

    bool about_ran = false;
    AnswerNextModal([&](QWidget* about) {
        about_ran = true;
        f1(about);
        QTest::qWait(50);
        EXPECT_EQ(HelpWindow(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), about);
        ClickButton(about, "OK");
    });
    Window()->Command(24346);
    EXPECT_TRUE(about_ran);

    bool setup_ran = false;
    AnswerNextModal([&](QWidget* setup) {
        setup_ran = true;
        f1(setup);
        EXPECT_TRUE(Shows("6"));
        AnswerNextModal([&](QWidget* entry) {
            auto* month = entry->findChild<QLineEdit*>("id102");
            f1(entry);
            EXPECT_EQ(QApplication::focusWidget(), month);
            EXPECT_TRUE(Shows("7"));
            EXPECT_EQ(QApplication::activeModalWidget(), entry);
            ClickButton(entry, "Cancel");
        });
        ASSERT_TRUE(ClickButton(setup, "Add"));
        ClickButton(setup, "Exit");
    });
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
    EXPECT_TRUE(setup_ran);

    const struct {
        const char* topic;
        std::function<void()> open;
    } dialogs[] = {
        {"9", [&] { ASSERT_TRUE(ClickButton(Window()->Widget(), "Holidays")); }},
        {"4", [&] { options->trigger(); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.topic);
        bool ran = false;
        AnswerNextModal([&](QWidget* dialog) {
            ran = true;
            f1(dialog);
            EXPECT_TRUE(Shows(d.topic));
            dialog->close();
        });
        d.open();
        EXPECT_TRUE(ran);
    }
}

// Help opened from the reminder window stays usable when a modal dialog opens afterwards.
TEST_F(HelpTest, OpenHelpStaysUsableWhenAModalDialogOpens) {
    Window()->CmHelp();
    ASSERT_TRUE(Shows("2"));
    bool ran = false;
    AnswerNextModal([&](QWidget* setup) {
        ran = true;
        ASSERT_TRUE(Soon([&] { return QGuiApplication::focusWindow() == setup->windowHandle(); }));
        ClickThroughWindow(HelpWindow()->findChild<QAbstractButton*>("contents"));
        EXPECT_TRUE(Shows("index"));
        ClickButton(setup, "Exit");
    });
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
    EXPECT_TRUE(ran);
}

TEST_F(HelpTest, AboutShowsItsTextsAndClosesWithOK) {
    for (int command : {24346, 109}) {
        SCOPED_TRACE(command);
        bool ran = false;
        AnswerNextModal([&](QWidget* about) {
            ran = true;
            EXPECT_EQ(about->windowTitle(), "About Quillane");
            QStringList texts;
            for (QLabel* label : about->findChildren<QLabel*>())
                texts << label->text();
            EXPECT_TRUE(texts.contains("Quillane"));
            EXPECT_TRUE(texts.contains("Version 1.2"));
            auto* ok = about->findChild<QAbstractButton*>("id1");
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(ok)->text(QAccessible::Name), "OK");
            ok->click();
        });
        Window()->Command(command);
        EXPECT_TRUE(ran);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(Frame()->isVisible());
    }
}

// Every control of the help window on the accessibility tree with its role and name, each
// with its own letter, and the help window in a light and a dark palette for anyone to see.
TEST_F(HelpTest, TheHelpWindowIsAccessibleAndDrawnInALightAndADarkPalette) {
    Window()->CmHelp();
    ASSERT_TRUE(Shows("2"));
    QWidget* help = HelpWindow();
    const std::map<QString, std::pair<QAccessible::Role, QString>> expected = {
        {"contents", {QAccessible::Button, "Contents"}},
        {"back", {QAccessible::Button, "Back"}},
        {"forward", {QAccessible::Button, "Forward"}},
        {"find", {QAccessible::EditableText, "Find in topic"}},
        {"next", {QAccessible::Button, "Next"}},
        {"previous", {QAccessible::Button, "Previous"}},
    };
    QStringList letters;
    for (const auto& [name, role_name] : expected) {
        QWidget* w = help->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), role_name.first) << name.toStdString();
        EXPECT_EQ(face->text(QAccessible::Name), role_name.second) << name.toStdString();
        EXPECT_EQ(w->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << name.toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            letters << QKeySequence::mnemonic(b->text()).toString();
    }
    letters << QKeySequence::mnemonic(help->findChildren<QLabel*>().value(0)->text()).toString();
    EXPECT_EQ(QSet<QString>(letters.begin(), letters.end()).size(), letters.size())
        << letters.join(" ").toStdString();
    EXPECT_FALSE(letters.contains(""));
    QAccessibleInterface* topic = QAccessible::queryAccessibleInterface(Topic());
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->text(QAccessible::Name), "Help topic");
    EXPECT_TRUE(topic->state().readOnly);
    EXPECT_TRUE(Topic()->focusPolicy() & Qt::TabFocus);

    InLightAndDark([&](const char* name, const QPalette& palette, const QString& out) {
        QTest::qWait(20);
        // The topic is drawn on the palette's own ground, and its links stand out from it,
        // also where the palette's link colour would not.
        const QImage shot = help->grab().toImage();
        EXPECT_TRUE(shot.save(out + "/help-" + name + ".png"));
        const QPoint in_topic = Topic()->viewport()->mapTo(help, QPoint(2, 2));
        EXPECT_EQ(shot.pixelColor(in_topic * shot.devicePixelRatio()),
                  palette.color(QPalette::Base))
            << name;
        int links = 0;
        for (QTextBlock b = Topic()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor()) {
                    ++links;
                    EXPECT_GE(ContrastRatio(it.fragment().charFormat().foreground().color(),
                                            palette.color(QPalette::Base)),
                              4.5)
                        << name << " " << it.fragment().text().toStdString();
                }
        EXPECT_GT(links, 0) << name;
    });
}

// Pictures that a topic names are read only from the help file's own folder, only from regular
// files and within a bound: a device, a FIFO, a link out of the folder, another folder, a URL,
// an oversized file or picture opens the topic without the picture, at once.
TEST_F(HelpTest, APictureComesOnlyFromTheHelpFilesFolderAndWithinItsBounds) {
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    fs::create_directory("pictures");
    TempDir other; // another folder, removed whatever the test's end
    const fs::path outside = other.path();
    ASSERT_TRUE(red.save("pictures/red.png"));
    ASSERT_TRUE(red.save(QString::fromStdString((outside / "red.png").string())));
    ASSERT_EQ(::mkfifo("fifo.png", 0600), 0);
    fs::create_symlink("/dev/zero", "zero.png");
    fs::create_symlink(outside / "red.png", "link-out.png");
    fs::create_symlink("pictures/red.png", "link-in.png");
    { std::ofstream big("big.png"); }
    fs::resize_file("big.png", 2ull * 1024 * 1024 * 1024);
    // A small file of a picture too large to hold: 10,000 by 10,000.
    QImage huge(10000, 10000, QImage::Format_Mono);
    huge.fill(1);
    ASSERT_TRUE(huge.save("huge.png"));
    const std::string out = (outside / "red.png").string();
    const struct {
        std::string body;
        bool shown;
    } cases[] = {
        {"![red](pictures/red.png)", true},
        {"![red](link-in.png)", true},
        {"![zero](/dev/zero)", false},
        {"![random](/dev/urandom)", false},
        {"![fifo](fifo.png)", false},
        {"![zero](zero.png)", false},
        {"![big](big.png)", false},
        {"![huge](huge.png)", false},
        {"![out](" + out + ")", false},
        {"![out](../" + outside.filename().string() + "/red.png)", false},
        {"![out](link-out.png)", false},
        {"![url](file://" + (dir.path() / "pictures/red.png").string() + ")", false},
        {"![url](http://127.0.0.1:9/red.png)", false},
        {"<img src=\"/dev/zero\"> <img src=\"fifo.png\"> <img src=\"" + out + "\">", false},
        {"<link rel=\"stylesheet\" href=\"fifo.png\">text", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        WriteBytes("quillane.hlp", HostileHelp(c.body));
        Window()->CmHelp();
        ASSERT_TRUE(Soon([] { return HelpTitle() == "Quillane Help - Hostile"; }));
        QTest::qWait(20);
        EXPECT_EQ(ShowsRed(), c.shown);
        WinHelp(nullptr, "quillane.hlp", HELP_QUIT, 0);
        ASSERT_TRUE(Soon([] { return HelpWindow() == nullptr; }));
    }
}

// A help file is read only when it is a regular file of at most 4 MB; else the help window
// says so at once, and never reads on.
TEST_F(HelpTest, AHelpFileThatIsHugeOrNoFileIsRefusedAtOnce) {
    fs::remove("quillane.hlp");
    { std::ofstream big("quillane.hlp"); }
    fs::resize_file("quillane.hlp", 2ull * 1024 * 1024 * 1024);
    Window()->CmHelp();
    ASSERT_TRUE(Soon([] { return HelpTitle() == "Quillane Help - Help file cannot be read"; }));
    EXPECT_TRUE(Topic()->toPlainText().contains("larger than 4 MB"));
    EXPECT_TRUE(Topic()->toPlainText().contains(QDir::currentPath() + "/quillane.hlp"));

    // A FIFO of that name is passed over: the help goes on to where it looks next.
    fs::remove("quillane.hlp");
    ASSERT_EQ(::mkfifo("quillane.hlp", 0600), 0);
    WinHelp(Window(), "quillane.hlp", HELP_INDEX, 0);
    ASSERT_TRUE(Soon([] { return HelpTitle() == "Quillane Help - Help file not found"; }));
    fs::remove("quillane.hlp");
}

// Hundreds of thousands of links, spans, rows or items in one topic: the topic opens at once,
// cut, and says that the rest is left out; also in a help window already shown (where the view
// would lay the topic out again while it is read in).
TEST_F(HelpTest, AnEnormousTopicOpensCutWithANote) {
    const auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"links in one paragraph", repeat("[a](b) ", 300000)},
        {"links one a line", repeat("[a](topic:2)\n", 250000)},
        {"table rows", "| a | b |\n|---|---|\n" + repeat("|a|b|\n", 300000)},
        {"bare table rows", "a|b\n-|-\n" + repeat("a|b\n", 300000)},
        {"HTML table rows", "<table>" + repeat("<tr><td>a", 300000)},
        {"list items", repeat("- a\n", 300000)},
        {"code block", "```\n" + repeat("x\n", 300000)},
        {"bold spans", repeat("**b** ", 300000)},
        {"quotes nested", repeat(">", 300000) + " deep"},
        {"plain text", repeat("words words ", 300000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("quillane.hlp", HostileHelp(c.body));
        Window()->CmHelpIndex();
        ASSERT_TRUE(Soon([] { return HelpTitle() == "Quillane Help - Contents"; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(HelpWindow()));
        Window()->CmHelp();
        ASSERT_TRUE(Soon([] { return HelpTitle() == "Quillane Help - Hostile"; }));
        EXPECT_TRUE(Topic()->toPlainText().endsWith(
            "This topic is too long to show whole: the rest of it is left out."));
        WinHelp(nullptr, "quillane.hlp", HELP_QUIT, 0);
        ASSERT_TRUE(Soon([] { return HelpWindow() == nullptr; }));
    }
}

// The help file is looked for in the working directory, then in the installed data folder,
// then beside the program.
TEST(HelpFileSearch, WorkingDirectoryThenInstalledDataThenBesideTheProgram) {
    TempDir dir;
    const QString root = QString::fromStdString(dir.path().string());
    QDir(root).mkpath("work");
    QDir(root).mkpath("prefix/bin");
    QDir(root).mkpath("prefix/share/quillane");
    const QString work = root + "/work", bin = root + "/prefix/bin";
    const QString installed = root + "/prefix/share/quillane/quillane.hlp";
    EXPECT_EQ(FindHelpFile("quillane.hlp", work, bin), "");
    WriteBytes((bin + "/quillane.hlp").toStdString(), "beside");
    EXPECT_EQ(FindHelpFile("quillane.hlp", work, bin), bin + "/quillane.hlp");
    WriteBytes(installed.toStdString(), "installed");
    EXPECT_EQ(FindHelpFile("quillane.hlp", work, bin), installed);
    WriteBytes((work + "/quillane.hlp").toStdString(), "here");
    EXPECT_EQ(FindHelpFile("quillane.hlp", work, bin), work + "/quillane.hlp");
    // A directory of that name is no help file.
    QDir(root).mkpath("elsewhere/quillane.hlp");
    EXPECT_EQ(FindHelpFile("quillane.hlp", root + "/elsewhere", bin), installed);
}

TEST(HelpFileParse, TopicsByTheirMarkersWithHeadingsAndLinks) {
    const HelpFile f = HelpFile::Parse("Notes before the first topic.\r\n"
                                       "<!-- topic index -->\r\n"
                                       "# Contents\r\n"
                                       "See [the window](topic:2) and [setup](topic:6).\r\n"
                                       "  <!--  topic   2  -->\n"
                                       "Text first\n"
                                       "# The window\n"
                                       "## Part of it\n"
                                       "<!-- topic 2 -->\n"
                                       "# A second topic 2, left out\n"
                                       "<!-- topic 6 -->\n");
    ASSERT_EQ(f.Topics().size(), 3u);
    EXPECT_EQ(f.Topics()[0].key, "index");
    EXPECT_EQ(f.Topics()[0].heading, "Contents");
    EXPECT_EQ(f.Topics()[0].markdown,
              "# Contents\nSee [the window](topic:2) and [setup](topic:6).\n");
    EXPECT_EQ(HelpFile::LinkedKeys(f.Topics()[0].markdown), QStringList({"2", "6"}));
    EXPECT_EQ(f.Find("2")->heading, "The window");
    EXPECT_EQ(f.Find("2")->markdown, "Text first\n# The window\n## Part of it\n");
    EXPECT_EQ(f.Find("6")->heading, "");
    EXPECT_EQ(f.Find("9"), nullptr);
}

// A topic keeps its lines up to 65,536 characters or 2,000 lines and markup characters; the
// line that passes the bound and all after it are left out.
TEST(HelpFileParse, ALongTopicIsCutAtTheLineThatPassesTheBound) {
    std::string items;
    for (int i = 0; i < 2500; ++i)
        items += "- a\n";
    std::string kept;
    for (int i = 0; i < 1999; ++i) // and the heading: 2,000 lines
        kept += "- a\n";
    std::string lines, kept_lines;
    for (int i = 0; i < 2500; ++i)
        lines += "x\n";
    for (int i = 0; i < 1995; ++i) // and 5 for the heading and the fence
        kept_lines += "x\n";
    const HelpFile f = HelpFile::Parse(
        QString::fromStdString("<!-- topic 2 -->\n# Items\n" + items +
                               "<!-- topic 4 -->\n# Long\n" + std::string(70000, 'x') +
                               "\nafter\n<!-- topic 6 -->\n# **Marks**\n" + std::string(1992, '|') +
                               "\nlast\n<!-- topic 7 -->\n# Code\n```\n" + lines + "```\nafter\n"));
    ASSERT_EQ(f.Topics().size(), 4u);
    EXPECT_TRUE(f.Find("2")->cut);
    EXPECT_EQ(f.Find("2")->markdown.toStdString(), "# Items\n" + kept);
    EXPECT_TRUE(f.Find("4")->cut);
    EXPECT_EQ(f.Find("4")->markdown, "# Long\n");
    EXPECT_FALSE(f.Find("6")->cut);
    EXPECT_EQ(f.Find("6")->markdown.toStdString(),
              "# **Marks**\n" + std::string(1992, '|') + "\nlast\n");
    // A code block open at the cut is closed, so that the note after it shows as text.
    EXPECT_TRUE(f.Find("7")->cut);
    EXPECT_EQ(f.Find("7")->markdown.toStdString(), "# Code\n```\n" + kept_lines + "```\n");
}

// The help file is read as the data files are: a regular file of at most 4 MB, never a
// device or a FIFO (which would block), never more than the bound of a huge file.
TEST(HelpFileLoad, OnlyARegularFileOfAtMostFourMegabytes) {
    TempDir dir;
    const std::string topic = "<!-- topic 2 -->\n# Two\n";
    WriteBytes(dir.File("small.hlp"), topic);
    WriteBytes(dir.File("limit.hlp"), topic + std::string(4 * 1024 * 1024 - topic.size(), 'x'));
    WriteBytes(dir.File("over.hlp"), topic + std::string(4 * 1024 * 1024 + 1 - topic.size(), 'x'));
    ASSERT_EQ(::mkfifo(dir.File("fifo.hlp").c_str(), 0600), 0);
    fs::create_directory(dir.File("folder.hlp"));
    { std::ofstream sparse(dir.File("sparse.hlp")); }
    fs::resize_file(dir.File("sparse.hlp"), 2ull * 1024 * 1024 * 1024);
    const struct {
        std::string path;
        bool loads;
    } cases[] = {
        {dir.File("small.hlp"), true},
        {dir.File("limit.hlp"), true},
        {dir.File("over.hlp"), false},
        {dir.File("sparse.hlp"), false},
        {dir.File("fifo.hlp"), false},
        {dir.File("folder.hlp"), false},
        {"/dev/zero", false},
        {"/dev/urandom", false},
        {dir.File("missing.hlp"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HelpFile f;
        EXPECT_EQ(f.Load(QString::fromStdString(c.path)), c.loads);
        if (c.loads) {
            ASSERT_NE(f.Find("2"), nullptr);
            EXPECT_EQ(f.Find("2")->heading, "Two");
        }
    }
}

} // namespace
