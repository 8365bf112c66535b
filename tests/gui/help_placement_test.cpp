// Where the help window goes: beside the window that asks for help, in a free strip of the
// screen, smaller where it must be; over that window only where no strip holds it, and then
// never over its title bar, menu bar or buttons. The rule as rectangles, and the real windows
// on the screen the run is given (ctest runs these at 1024x768, 1280x800, 1366x768 and
// 1920x1080).

#include "events/events.h"
#include "events/events_file.h"
#include "gui/dark_palette.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "help/help.h"
#include "shell/quillane.h"
#include "test_support.h"
#include "window/screen_fit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// The rule itself. A help window of 700 x 600 at best, reading at 700 x 260 with its find
// field on the buttons' line or at 430 x 300 with it on a line of its own, and taking no less
// than 700 x 180 or 430 x 210.
TEST(PlaceBeside, BesideInAFreeStripElseOverTheWindowClearOfItsBarsAndButtons) {
    const QSize preferred(700, 600);
    const std::vector<QSize> readable{{700, 260}, {430, 300}};
    const std::vector<QSize> least{{700, 180}, {430, 210}};
    const QRect laptop(0, 0, 1280, 800);
    // A main window of 540 x 335 with its title bar, menu bar, row of buttons and two radio
    // buttons, at (x, y).
    const auto main_window = [](int x, int y) {
        return std::pair<QRect, std::vector<QRect>>{
            QRect(x, y, 540, 335),
            {QRect(x, y, 540, 32), QRect(x + 4, y + 32, 532, 19), QRect(x + 15, y + 273, 370, 44),
             QRect(x + 400, y + 275, 117, 39)}};
    };
    const auto [laptop_window, laptop_kept] = main_window(380, 218);
    const auto [centred_old, centred_old_kept] = main_window(242, 202);
    const struct {
        const char* what;
        QRect by;
        std::vector<QRect> kept;
        QRect room;
        QRect expected;
    } cases[] = {
        {"the right strip holds it whole",
         QRect(0, 0, 500, 400),
         {},
         laptop,
         QRect(500, 0, 700, 600)},
        {"below a panel, level with the window's top",
         QRect(0, 32, 500, 400),
         {},
         QRect(0, 32, 1280, 768),
         QRect(500, 32, 700, 600)},
        {"a window partly off the screen",
         QRect(-100, 100, 500, 400),
         {},
         laptop,
         QRect(400, 100, 700, 600)},
        {"the larger side strip, the window narrowed to it",
         QRect(450, 100, 400, 500),
         {},
         laptop,
         QRect(0, 100, 450, 600)},
        {"the find field on a line of its own, in a narrow strip",
         QRect(0, 0, 900, 700),
         {},
         QRect(0, 0, 1340, 800),
         QRect(900, 0, 440, 600)},
        {"below, where the side strips are too narrow",
         QRect(300, 0, 700, 480),
         {},
         laptop,
         QRect(300, 480, 700, 320)},
        // No strip holds it where it reads: over the foot of the window, below its buttons,
        // on the side where it covers less of it.
        {"over the window's foot, clear of its buttons", laptop_window, laptop_kept, laptop,
         QRect(0, 535, 700, 265)},
        // Over the list, between the menu bar and the buttons, of a window filling the screen.
        {"over the list of a window filling the screen",
         QRect(0, 0, 800, 600),
         {QRect(0, 0, 800, 32), QRect(0, 32, 800, 20), QRect(0, 540, 800, 40)},
         QRect(0, 0, 800, 600),
         QRect(100, 52, 700, 488)},
        // Nowhere reads: beside it at a size it can take rather than over it.
        {"smaller than reads rather than over the window", centred_old, centred_old_kept,
         QRect(0, 0, 1024, 768), QRect(242, 537, 700, 231)},
        // Nothing clear holds even its least size: there, where it hides the least (one row
        // of buttons).
        {"at its least where it hides the least",
         QRect(0, 0, 800, 600),
         {QRect(0, 0, 800, 32), QRect(0, 32, 800, 20), QRect(0, 100, 800, 30),
          QRect(0, 250, 800, 30), QRect(0, 400, 800, 30), QRect(0, 550, 800, 50)},
         QRect(0, 0, 800, 600),
         QRect(0, 130, 430, 210)},
    };
    for (const auto& c : cases) {
        const QRect place = PlaceBeside(preferred, readable, least, c.by, c.kept, c.room);
        EXPECT_EQ(Text(place), Text(c.expected)) << c.what;
    }
}

bool Soon(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 3000);
}

// A window's outer rectangle as on a desktop: its frame, and a title bar above it where no
// window manager has put one (as headless).
QRect Outer(const QWidget* w) {
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    if (inner.top() - frame.top() > inner.left() - frame.left())
        return frame;
    const QSize allowance = FrameAllowance();
    return frame.united(inner.adjusted(-allowance.width() / 2,
                                       -(allowance.height() - allowance.width() / 2),
                                       allowance.width() / 2, allowance.width() / 2));
}

QTextBrowser* Topic() {
    return HelpWindow() ? HelpWindow()->findChild<QTextBrowser*>("topic") : nullptr;
}

// The program on 15 March 1995 with an event and the help file, on the screen of the run.
class HelpPlacementTest : public ProgramTest {
protected:
    void SetUp() override {
        Events list;
        list.Add(MakeEvent(Event::Recurrence::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
        fs::copy_file(QUILLANE_HELP_FILE, "quillane.hlp");
        fs::copy_file(QUILLANE_HOLIDAY_TABLE, "holidays.dat");
        StartActive();
    }
    void TearDown() override {
        WinHelp(nullptr, "quillane.hlp", HELP_QUIT, 0);
        EXPECT_TRUE(Soon([] { return HelpWindow() == nullptr; }));
        ProgramTest::TearDown();
    }

    static void CloseHelp() {
        WinHelp(nullptr, "quillane.hlp", HELP_QUIT, 0);
        ASSERT_TRUE(Soon([] { return HelpWindow() == nullptr; }));
    }

    // Presses the window's Help button and waits for the help window to show its topic
    // (each window here has a topic of its own).
    static void PressHelp(QWidget* window) {
        auto* help = window->findChild<QAbstractButton*>("id998");
        ASSERT_NE(help, nullptr);
        const QString before = HelpWindow() ? HelpWindow()->windowTitle() : QString();
        help->click();
        ASSERT_TRUE(Soon([&] {
            return HelpWindow() && HelpWindow()->isVisible() &&
                   HelpWindow()->windowTitle() != before &&
                   HelpWindow()->windowTitle().startsWith("Quillane Help - ") &&
                   !HelpWindow()->windowTitle().endsWith("not found");
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(HelpWindow()));
    }

    // The help window asked for by `asking` (its outer rectangle as the user would see it):
    // on the screen; clear of that window's title bar, menu bar and buttons; showing at
    // least 40 columns by 6 lines of the topic; and over that window only where no strip of
    // the screen beside it would hold the help window at 40 columns by 12 lines.
    static void ExpectPlacedFor(QWidget* asking, const char* what) {
        SCOPED_TRACE(what);
        QWidget* help = HelpWindow();
        ASSERT_NE(help, nullptr);
        const QRect room = asking->screen()->availableGeometry();
        const QRect by = Outer(asking);
        const QRect shown = Outer(help);
        SaveScreen(what);
        EXPECT_TRUE(room.contains(shown))
            << Text(shown) << " past the screen's " << Text(room) << "; asked from " << Text(by);

        std::vector<std::pair<QString, QRect>> kept{
            {"title bar", QRect(by.topLeft(), QPoint(by.right(), asking->geometry().top() - 1))}};
        if (auto* bar = asking->findChild<QMenuBar*>(); bar && bar->isVisible())
            kept.emplace_back("menu bar", QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
        for (QAbstractButton* b : asking->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(asking))
                kept.emplace_back(b->text(), QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
        // Where the screen has room for the help window at its size clear of all of these
        // (as on the small screens at a large scale it may not), it is clear of them.
        std::vector<int> xs{room.left(), room.right() + 1 - shown.width()};
        std::vector<int> ys{room.top(), room.bottom() + 1 - shown.height()};
        for (const auto& [name, r] : kept) {
            xs.insert(xs.end(), {r.left() - shown.width(), r.right() + 1});
            ys.insert(ys.end(), {r.top() - shown.height(), r.bottom() + 1});
        }
        QRect clear_spot;
        for (int x : xs)
            for (int y : ys) {
                const QRect spot(QPoint(x, y), shown.size());
                if (clear_spot.isEmpty() && room.contains(spot) &&
                    std::none_of(kept.begin(), kept.end(),
                                 [&](const auto& k) { return spot.intersects(k.second); }))
                    clear_spot = spot;
            }
        for (const auto& [name, r] : kept)
            EXPECT_FALSE(!clear_spot.isEmpty() && shown.intersects(r))
                << "help " << Text(shown) << " over " << name.toStdString() << " " << Text(r)
                << ", though it would be clear at " << Text(clear_spot);

        const QFontMetrics metrics(Topic()->font());
        const QSize view = Topic()->viewport()->size();
        EXPECT_GE(view.width(), 40 * metrics.averageCharWidth()) << Text(shown);
        EXPECT_GE(view.height(), 6 * metrics.lineSpacing()) << Text(shown);

        if (shown.intersects(by)) {
            // What this help window would need to read 40 columns by 12 lines.
            const QSize around = shown.size() - view;
            const QSize reads(
                std::max(help->minimumSizeHint().width() + shown.width() - help->width(),
                         around.width() + 40 * metrics.averageCharWidth()),
                around.height() + 12 * metrics.lineSpacing());
            const QRect strips[] = {
                QRect(QPoint(by.right() + 1, room.top()), room.bottomRight()),
                QRect(room.topLeft(), QPoint(by.left() - 1, room.bottom())),
                QRect(QPoint(room.left(), by.bottom() + 1), room.bottomRight()),
                QRect(room.topLeft(), QPoint(room.right(), by.top() - 1)),
            };
            for (const QRect& strip : strips)
                EXPECT_FALSE(strip.width() >= reads.width() && strip.height() >= reads.height())
                    << "help " << Text(shown) << " over the window " << Text(by)
                    << ", though the strip " << Text(strip) << " holds " << reads.width() << "x"
                    << reads.height();
        }
    }

    // The screen as it shows (without a window manager's frames), into build/screenshots:
    // the program's windows, the help window on top.
    static void SaveScreen(const char* what) {
        QTest::qWait(20); // painted
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen->geometry();
        QImage shot(area.size() * screen->devicePixelRatio(), QImage::Format_RGB32);
        shot.setDevicePixelRatio(screen->devicePixelRatio());
        shot.fill(Qt::black);
        QPainter painter(&shot);
        std::vector<QWidget*> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != HelpWindow())
                windows.push_back(w);
        // The main window under the dialogs, a dialog under the one it opened.
        const auto depth = [](const QWidget* w) {
            int n = 0;
            for (; w->parentWidget(); w = w->parentWidget())
                ++n;
            return n;
        };
        std::stable_sort(windows.begin(), windows.end(),
                         [&](QWidget* a, QWidget* b) { return depth(a) < depth(b); });
        windows.push_back(HelpWindow());
        for (QWidget* w : windows)
            painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
        painter.end();
        shot.save(QStringLiteral("%1/help-beside-%2-at-%3x%4.png")
                      .arg(ScreenshotDir())
                      .arg(QString::fromUtf8(what).replace(' ', '-'))
                      .arg(area.width())
                      .arg(area.height()));
    }

    QAction* OptionsMenu() const {
        for (QAction* a : Frame()->findChild<QMenuBar*>()->actions())
            if (a->text().remove('&') == "Options")
                return a;
        return nullptr;
    }
};

TEST_F(HelpPlacementTest, FromTheMainWindow) {
    PressHelp(Window()->Widget());
    ExpectPlacedFor(Frame(), "main window");
}

// Each dialog with a Help button, with the help window opened afresh from it, and with the
// help window already open beside the main window.
TEST_F(HelpPlacementTest, FromEachDialogWithAHelpButton) {
    const auto from = [&](QWidget* dialog, const char* what) {
        PressHelp(dialog);
        ExpectPlacedFor(dialog, what);
        CloseHelp();
        PressHelp(dialog);
        ExpectPlacedFor(dialog, (std::string(what) + " afresh").c_str());
    };
    bool ran = false;
    PressHelp(Window()->Widget());
    AnswerNextModal([&](QWidget* setup) {
        from(setup, "event setup");
        AnswerNextModal([&](QWidget* entry) {
            ran = true;
            from(entry, "event entry");
            ClickButton(entry, "Cancel");
        });
        ASSERT_TRUE(ClickButton(setup, "Add"));
        ClickButton(setup, "Exit");
    });
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
    EXPECT_TRUE(ran);

    QAction* options = OptionsMenu();
    ASSERT_NE(options, nullptr);
    const struct {
        const char* what;
        std::function<void()> open;
    } dialogs[] = {
        {"holiday setup", [&] { ASSERT_TRUE(ClickButton(Window()->Widget(), "Holidays")); }},
        {"options", [&] { options->trigger(); }},
    };
    for (const auto& d : dialogs) {
        CloseHelp();
        PressHelp(Window()->Widget());
        ran = false;
        AnswerNextModal([&](QWidget* dialog) {
            ran = true;
            from(dialog, d.what);
            dialog->close();
        });
        d.open();
        EXPECT_TRUE(ran) << d.what;
    }
}

} // namespace
