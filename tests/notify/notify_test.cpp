// Desktop notifications of what falls due, on a private session bus (the test command runs
// this program under dbus-run-session): the texts sent, the click that raises the window,
// one notification a day, none when switched off or when nothing is due, and a start that
// finds no service, or one that never answers, going on at once.

#include "core/clock.h"
#include "events/events.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "gui/spin.h"
#include "notify/notification_server.h"
#include "run_program.h"
#include "services/notify/desktop_notifier.h"
#include "services/notify/notify_setting.h"
#include "test_support.h"
#include "window/frame_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// Waits in the program's own loop, which runs its idle work whenever it waits (the loop of
// QTest::qWaitFor never waits and so never runs it).
[[nodiscard]] bool Soon(const std::function<bool()>& done) {
    for (int waited = 0; waited < 5000; waited += 20) {
        if (done())
            return true;
        Spin(20);
    }
    return done();
}

// The program on a day of its own, with settings of its own.
class NotifyTest : public ProgramTest {
protected:
    NotifyTest() : ProgramTest(TDate(15, 3, 1995)) {}

    void WriteEvents(Events& list) {
        ASSERT_EQ(EventsFile("events.dat").WriteFile(&list), 1);
        WriteBytes("quillane.ini", kIni);
    }
    // Anna's birthday today, Ben's tomorrow; nothing else is due.
    void WriteBirthdays() {
        Events list;
        list.Add(MakeEvent(R::kYearly, 15, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kYearly, 16, 3, 1970, 14, "Ben", "Birthday"));
        list.Add(MakeEvent(R::kYearly, 1, 6, 1980, 14, "Cleo", "Birthday"));
        WriteEvents(list);
    }
    QAction* NotifyItem() const {
        for (QAction* bar : Frame()->findChild<QMenuBar*>()->actions())
            if (bar->menu() && bar->text().remove('&') == "Setup")
                for (QAction* item : bar->menu()->actions())
                    if (item->text() == "&Notify When Due")
                        return item;
        return nullptr;
    }
    // The item's check mark as the opened menu shows it.
    bool Checked(QAction* item) const {
        emit static_cast<QMenu*>(item->parent())->aboutToShow();
        return item->isChecked();
    }

    static constexpr char kIni[] = "sortby=1\r\nsoundfile=\r\nsoundenabled=0\r\n";
    TempDir config;
    ScopedEnv config_home{"XDG_CONFIG_HOME", config.path().c_str()};
    const std::string settings = config.File("quillane/quillane.conf");
};

TEST_F(NotifyTest, TheStartSumsUpWhatIsDueInOneNotification) {
    NotificationServer server;
    ASSERT_TRUE(server.Registered());
    Events list;
    list.Add(MakeEvent(R::kMonthly, 17, 0, 0, 14, "Rent", "Bill"));
    list.Add(MakeEvent(R::kYearly, 15, 3, 1960, 14, "Anna", "Birthday"));
    list.Add(MakeEvent(R::kOnce, 16, 3, 1995, 14, "Tom & Jerry <3", "Meeting"));
    list.Add(MakeEvent(R::kYearly, 1, 6, 1960, 14, "Not due", "Birthday"));
    WriteEvents(list);
    Start();
    ASSERT_TRUE(Soon([&] { return !server.received.empty(); }));
    const ReceivedNotification& n = server.received[0];
    EXPECT_EQ(n.app_name, "Quillane");
    EXPECT_EQ(n.replaces_id, 0u);
    EXPECT_EQ(n.app_icon, "quillane");
    EXPECT_EQ(n.summary, "1 due today, 2 coming up");
    // Plain text for a server that does not read markup.
    EXPECT_EQ(n.body, "Anna's birthday today (35)\nTom & Jerry <3 tomorrow\nRent in 2 days");
    EXPECT_EQ(n.actions, QStringList({"default", "Show"}));
    EXPECT_EQ(n.hints.value("desktop-entry").toString(), "quillane");
    EXPECT_EQ(n.expire_timeout, -1);
    Spin(200);
    EXPECT_EQ(server.received.size(), 1u);
}

TEST_F(NotifyTest, AServerThatReadsMarkupGetsTheBodyEscaped) {
    NotificationServer server({"actions", "body", "body-markup"});
    ASSERT_TRUE(server.Registered());
    Events list;
    list.Add(MakeEvent(R::kOnce, 15, 3, 1995, 14, "Tom & Jerry <3", "Meeting"));
    WriteEvents(list);
    Start();
    ASSERT_TRUE(Soon([&] { return !server.received.empty(); }));
    EXPECT_EQ(server.received[0].summary, "1 due today");
    EXPECT_EQ(server.received[0].body, "Tom &amp; Jerry &lt;3 today");
}

TEST_F(NotifyTest, TheDefaultActionRaisesTheWindow) {
    NotificationServer server;
    ASSERT_TRUE(server.Registered());
    WriteBirthdays();
    StartActive();
    ASSERT_TRUE(Soon([&] { return !server.received.empty(); }));
    const uint id = server.received[0].id;

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    Frame()->showMinimized();
    ASSERT_TRUE(Soon([&] { return Frame()->isMinimized(); }));
    // Another action, or a click on another notification, is not ours to answer.
    server.Invoke(id, "snooze");
    server.Invoke(id + 1000, "default");
    Spin(300);
    EXPECT_TRUE(Frame()->isMinimized());

    server.Invoke(id, "default");
    EXPECT_TRUE(QTest::qWaitForWindowActive(Frame()));
    EXPECT_FALSE(Frame()->isMinimized());
}

TEST_F(NotifyTest, OneNotificationADayAndOneAfterEachNewDate) {
    NotificationServer server;
    ASSERT_TRUE(server.Registered());
    WriteBirthdays();
    Start();
    ASSERT_TRUE(Soon([&] { return !server.received.empty(); }));
    EXPECT_EQ(server.received[0].body, "Anna's birthday today (35)\nBen's birthday tomorrow (25)");
    Spin(300);
    ASSERT_EQ(server.received.size(), 1u);

    ProgramClock::SetToday(TDate(16, 3, 1995)); // past midnight
    ASSERT_TRUE(Soon([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received[1].summary, "1 due today");
    EXPECT_EQ(server.received[1].body, "Ben's birthday today (25)");
    // In place of the one before, should it still be shown.
    EXPECT_EQ(server.received[1].replaces_id, server.received[0].id);
    // The window's list was refilled for the new day too.
    auto* list = Window()->Widget()->findChild<QListView*>("id101");
    EXPECT_TRUE(
        RowTexts(list).join("\n").contains("Ben                 \t  25\tBirthday      \tToday!!"));

    // The clock set back, and forward again: days already announced are not announced again.
    ProgramClock::SetToday(TDate(15, 3, 1995));
    Spin(300);
    ProgramClock::SetToday(TDate(16, 3, 1995));
    Spin(300);
    EXPECT_EQ(server.received.size(), 2u);
}

TEST_F(NotifyTest, NothingDueSendsNothing) {
    NotificationServer server;
    ASSERT_TRUE(server.Registered());
    Events list;
    list.Add(MakeEvent(R::kYearly, 1, 6, 1980, 14, "Cleo", "Birthday"));
    auto off = MakeEvent(R::kYearly, 15, 3, 1980, 14, "Switched off", "Birthday");
    off->disable = 1;
    list.Add(std::move(off));
    WriteEvents(list);
    Start();
    Spin(500);
    EXPECT_EQ(server.calls, 0);
}

TEST_F(NotifyTest, SwitchedOffInTheSettingsSendsNothing) {
    NotificationServer server;
    ASSERT_TRUE(server.Registered());
    fs::create_directories(config.path() / "quillane");
    WriteBytes(settings, "[Notifications]\nNotifyWhenDue=false\n");
    WriteBirthdays();
    Start();
    Spin(300);
    ProgramClock::SetToday(TDate(16, 3, 1995));
    Spin(300);
    EXPECT_EQ(server.calls, 0);
    ASSERT_NE(NotifyItem(), nullptr);
    EXPECT_FALSE(Checked(NotifyItem()));
}

// The menu item switches, keeps the choice in the program's own settings (quillane.ini
// keeps its three lines) and shows it.
TEST_F(NotifyTest, TheMenuItemSwitchesAndKeepsTheChoice) {
    NotificationServer server;
    ASSERT_TRUE(server.Registered());
    WriteBirthdays();
    StartActive();
    ASSERT_TRUE(Soon([&] { return server.received.size() == 1; }));
    QAction* item = NotifyItem();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(Checked(item)); // on by default

    item->trigger();
    EXPECT_FALSE(Checked(item));
    EXPECT_FALSE(NotifyWhenDue());
    EXPECT_NE(ReadBytes(settings).find("NotifyWhenDue=false"), std::string::npos);
    ProgramClock::SetToday(TDate(16, 3, 1995));
    Spin(300);
    EXPECT_EQ(server.received.size(), 1u);

    item->trigger();
    EXPECT_TRUE(Checked(item));
    EXPECT_TRUE(NotifyWhenDue());
    EXPECT_NE(ReadBytes(settings).find("NotifyWhenDue=true"), std::string::npos);
    ProgramClock::SetToday(TDate(17, 3, 1995));
    Spin(300);
    // 17 March: nothing due. 14 March: Anna in a day, Ben in two.
    EXPECT_EQ(server.received.size(), 1u);
    ProgramClock::SetToday(TDate(14, 3, 1995));
    ASSERT_TRUE(Soon([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received[1].summary, "2 coming up");
    EXPECT_EQ(server.received[1].body,
              "Anna's birthday tomorrow (35)\nBen's birthday in 2 days (25)");
    EXPECT_EQ(ReadBytes("quillane.ini"), kIni);
}

// A settings file that cannot be written (here: a folder in its place) is reported and the
// choice stays.
TEST_F(NotifyTest, ASwitchThatCannotBeKeptIsReported) {
    fs::create_directories(settings);
    WriteBirthdays();
    StartActive();
    QAction* item = NotifyItem();
    ASSERT_NE(item, nullptr);
    MessageBoxSeen seen;
    AnswerNextMessageBox(IDOK, &seen);
    item->trigger();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Problem writing to file : " + settings);
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_TRUE(Checked(item));
    EXPECT_TRUE(fs::is_directory(settings));
}

TEST_F(NotifyTest, AStartWithoutAServerGoesOnAndSendsNothingLater) {
    WriteBirthdays();
    Start();
    auto* list = Window()->Widget()->findChild<QListView*>("id101");
    EXPECT_TRUE(RowTexts(list).join("\n").contains("Anna"));
    Spin(300);
    // A server that comes later gets nothing: the one attempt a day is made.
    NotificationServer late;
    ASSERT_TRUE(late.Registered());
    Spin(300);
    EXPECT_EQ(late.calls, 0);
}

// The bus call never holds the window: here the server runs in the program's own thread, so
// a call that waited for its answer would never let it take the call at all.
TEST_F(NotifyTest, AServerThatNeverAnswersDoesNotHoldTheWindow) {
    NotificationServer server({"actions"}, true);
    ASSERT_TRUE(server.Registered());
    WriteBirthdays();
    Start();
    ASSERT_TRUE(Soon([&] { return server.calls == 1; }));
    Spin(200);
    EXPECT_TRUE(server.received.empty());
    EXPECT_TRUE(Frame()->isVisible());
}

TEST(DesktopNotifier, WithoutASessionBusNothingIsSent) {
    TempDir runtime;
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedEnv dir("XDG_RUNTIME_DIR", runtime.path().c_str());
    DesktopNotifier notifier([] {});
    EXPECT_FALSE(notifier.Show("1 due today", "Anna's birthday today (35)"));
}

// What the program's own settings say, from files as they may be found.
TEST(NotifySetting, AMissingOrDamagedFileMeansOn) {
    TempDir config;
    ScopedEnv home("XDG_CONFIG_HOME", config.path().c_str());
    const std::string path = config.File("quillane/quillane.conf");
    EXPECT_EQ(NotifySettingsPath(), path);
    EXPECT_TRUE(NotifyWhenDue()); // no folder, no file

    const struct {
        const char* content;
        bool on;
    } cases[] = {
        {"[Notifications]\nNotifyWhenDue=false\n", false},
        {"[Notifications]\r\nNotifyWhenDue = FALSE\r\n", false},
        {"[Notifications]\nNotifyWhenDue=true\n", true},
        {"[Notifications]\nNotifyWhenDue=maybe\n", true},
        {"NotifyWhenDue=false\n", true}, // not in its group
        {"[Notifications\nNotifyWhenDue=false\n", true},
        {"\xff\xfe\x00\x01[[[=\n", true},
        {"", true},
    };
    fs::create_directories(config.path() / "quillane");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        WriteBytes(path, c.content);
        EXPECT_EQ(NotifyWhenDue(), c.on);
    }
    // Nothing QSettings could hang on or would read for long.
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(NotifyWhenDue());
    EXPECT_FALSE(SetNotifyWhenDue(false));
    EXPECT_TRUE(fs::is_fifo(path));
    fs::remove(path);
    WriteBytes(path, "[Notifications]\nNotifyWhenDue=false\n" + std::string(70000, '#'));
    EXPECT_TRUE(NotifyWhenDue());
    EXPECT_FALSE(SetNotifyWhenDue(false));
    EXPECT_EQ(fs::file_size(path), 36u + 70000u);
}

TEST(NotifySetting, TheChoiceIsWrittenWithItsFolder) {
    TempDir config;
    ScopedEnv home("XDG_CONFIG_HOME", config.File("new/config").c_str());
    ASSERT_TRUE(SetNotifyWhenDue(false));
    EXPECT_FALSE(NotifyWhenDue());
    EXPECT_EQ(ReadBytes(config.File("new/config/quillane/quillane.conf")),
              "[Notifications]\nNotifyWhenDue=false\n");
    ASSERT_TRUE(SetNotifyWhenDue(true));
    EXPECT_TRUE(NotifyWhenDue());
    // Nothing left beside it (no lock file, no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(config.File("new/config/quillane")),
                            fs::directory_iterator()),
              1);
}

// Through dunst, which tests/notify/with_dunst.sh runs beside this program: it shows the
// notification with its texts, and its default action (what a click does) raises the window.
class Dunst : public NotifyTest {
protected:
    static std::string Ctl(const std::vector<std::string>& args) {
        const ProgramResult result = RunProgram("/usr/bin/dunstctl", args);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
};

TEST_F(Dunst, ShowsTheTextsAndItsClickRaisesTheWindow) {
    ASSERT_EQ(Ctl({"count", "displayed"}), "0\n");
    WriteBirthdays();
    StartActive();
    ASSERT_TRUE(Soon([&] { return Ctl({"count", "displayed"}) == "1\n"; }));

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    Frame()->showMinimized();
    ASSERT_TRUE(Soon([&] { return Frame()->isMinimized(); }));
    Ctl({"action", "0"});
    EXPECT_TRUE(Soon([&] { return Frame()->isActiveWindow() && !Frame()->isMinimized(); }));

    // Closed, it goes to dunst's history, which tells its texts.
    Ctl({"close-all"});
    ASSERT_TRUE(Soon([&] { return Ctl({"count", "history"}) == "1\n"; }));
    const QJsonDocument history =
        QJsonDocument::fromJson(QByteArray::fromStdString(Ctl({"history"})));
    const QJsonObject shown = history.object()["data"].toArray()[0].toArray()[0].toObject();
    EXPECT_EQ(shown["appname"].toObject()["data"].toString(), "Quillane");
    EXPECT_EQ(shown["summary"].toObject()["data"].toString(), "1 due today, 1 coming up");
    EXPECT_EQ(shown["body"].toObject()["data"].toString(),
              "Anna's birthday today (35)\nBen's birthday tomorrow (25)");
}

} // namespace
