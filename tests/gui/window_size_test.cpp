// The main window and the event setup may be made larger by the user: their lists take the
// room, their buttons keep to the edges they stand by, they never get smaller than the size
// they are made for, and the size the user left them at comes back at the next opening, from
// the program's own settings, within the screen.

#include "core/resource_set.h"
#include "events/events.h"
#include "gui/dark_palette.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "services/notify/notify_setting.h"
#include "test_support.h"
#include "window/resource_registry.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QListView>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

bool Soon(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 3000);
}

// The program's own settings in a folder of the test's own (notifications off, as the window
// tests have them), so that a size kept by one test is not found by another.
class OwnSettings {
public:
    OwnSettings() : home_("XDG_CONFIG_HOME", dir_.path().c_str()) {
        EXPECT_TRUE(SetNotifyWhenDue(false));
    }
    std::string File() const { return dir_.File("quillane/quillane.conf"); }

private:
    TempDir dir_;
    ScopedEnv home_;
};

// A control's distances to the edges of the window it lies in: left, top, right, bottom.
std::vector<int> Edges(const QWidget* w) {
    const QRect g = w->geometry();
    const QWidget* p = w->parentWidget();
    return {g.left(), g.top(), p->width() - 1 - g.right(), p->height() - 1 - g.bottom()};
}

// The rows whose whole height is in view.
int RowsInView(const QListView* list) {
    int rows = 0;
    for (int row = 0; row < RowCount(list); ++row) {
        const QRect r = list->visualRect(Row(list, row));
        rows += r.isValid() && r.top() >= 0 && r.bottom() < list->viewport()->height();
    }
    return rows;
}

// The size of the template in dialog units, in the pixels of the window's font: four
// horizontal units are its average letter, eight vertical ones its line; one pixel either
// way for the rounding.
void ExpectTemplateSize(const QWidget* surface, const char* name) {
    const DialogTemplate& t = ResourceRegistry::Dialog(name);
    const QFontMetrics metrics(surface->font());
    const double letter =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
    EXPECT_NEAR(surface->width(), t.cx * std::round(letter) / 4, 1.0) << name;
    EXPECT_NEAR(surface->height(), t.cy * metrics.height() / 8.0, 1.0) << name;
}

// Each control's edges, by its name.
using Places = std::map<QString, std::vector<int>>;
Places PlacesOf(QWidget* surface, std::initializer_list<const char*> names) {
    Places places;
    for (const char* name : names) {
        auto* w = surface->findChild<QWidget*>(name);
        EXPECT_NE(w, nullptr) << name;
        if (w)
            places[name] = Edges(w);
    }
    return places;
}

// The program on Wednesday 15 March 1995 with three hundred birthdays, its settings of its
// own.
class WindowSizeTest : public ProgramTest {
protected:
    void SetUp() override {
        Events list;
        for (int i = 0; i < 300; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "Friend %d", i);
            list.Add(
                MakeEvent(R::kYearly, 1 + i % 28, 1 + i % 12, 1950 + i % 50, 14, name, "Birthday"));
        }
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
    }
    QWidget* Surface() const { return Window()->Widget(); }
    QListView* List(QWidget* surface) const { return surface->findChild<QListView*>(); }
    // Gives the frame a size as a window manager does, and waits for the window inside it.
    void ResizeFrameBy(QSize by, QSize surface_becomes) {
        Frame()->resize(Frame()->size() + by);
        EXPECT_TRUE(Soon([&] { return Surface()->size() == surface_becomes; }))
            << Surface()->width() << "x" << Surface()->height();
    }
    // Opens the event setup, acts in it and leaves it with Exit.
    void InSetup(const std::function<void(QWidget*)>& act) {
        bool ran = false;
        AnswerNextModal([&](QWidget* w) {
            ran = true;
            act(w);
            if (w->isVisible())
                ClickButton(w, "Exit");
        });
        ASSERT_TRUE(ClickButton(Surface(), "Events"));
        EXPECT_TRUE(ran);
    }

    OwnSettings settings;
};

// Made larger, the list shows more lines; the buttons keep to the bottom edge, the Show
// choice to the bottom right corner, the headings to the top; it gets no smaller than it
// opened, and opens next time at the size it was left at.
TEST_F(WindowSizeTest, TheMainWindowGrowsWithItsListAndOpensAgainAtItsSize) {
    Start();
    QWidget* surface = Surface();
    const QSize specified = surface->size();
    ExpectTemplateSize(surface, "INIT_DIALOG");
    EXPECT_EQ(surface->minimumSize(), specified);
    ASSERT_TRUE(ClickButton(surface, "Show All"));
    QListView* list = List(surface);
    ASSERT_GT(RowCount(list), 300);
    ASSERT_TRUE(Soon([&] { return RowsInView(list) > 0; }));
    const int rows = RowsInView(list);
    const int row = list->visualRect(Row(list, 0)).height();
    const auto names = {"id300", "id306", "id105", "id108", "id107", "pos8", "pos12"};
    const Places before = PlacesOf(surface, names);
    const std::vector<int> list_before = Edges(list);

    const QSize by(160, 120);
    ResizeFrameBy(by, specified + by);
    EXPECT_GE(RowsInView(list), rows + by.height() / row);
    const Places after = PlacesOf(surface, names);
    for (const char* left : {"id300", "id306"}) { // Quit, Delete Old
        EXPECT_EQ(after.at(left)[0], before.at(left)[0]) << left;
        EXPECT_EQ(after.at(left)[3], before.at(left)[3]) << left;
    }
    for (const char* right : {"id105", "id108", "id107"}) { // the Show choice
        EXPECT_EQ(after.at(right)[2], before.at(right)[2]) << right;
        EXPECT_EQ(after.at(right)[3], before.at(right)[3]) << right;
    }
    for (const char* heading : {"pos8", "pos12"}) // Date, Name
        EXPECT_EQ(after.at(heading)[0], before.at(heading)[0]) << heading;
    const std::vector<int> list_after = Edges(list);
    EXPECT_EQ(list_after[0], list_before[0]);
    EXPECT_EQ(list_after[1], list_before[1]);
    EXPECT_EQ(list_after[2], list_before[2]);
    // Whole lines: the same room below it, less what makes up no whole line.
    EXPECT_LT(std::abs(list_after[3] - list_before[3]), row);
    auto* line = surface->findChild<QWidget*>("pos18"); // across the window, above the buttons
    EXPECT_EQ(line->width(), surface->width());

    // Never smaller than it is made.
    Frame()->resize(100, 100);
    EXPECT_TRUE(Soon([&] { return surface->size() == specified; }));
    EXPECT_EQ(PlacesOf(surface, names), before);
    EXPECT_EQ(RowsInView(list), rows);

    // Quit at a size of the user's: the next start opens at it.
    ResizeFrameBy(by, specified + by);
    ASSERT_TRUE(ClickButton(surface, "Quit"));
    InLightAndDark([&](const char* look, const QPalette&, const QString& out) {
        app.reset();
        Start();
        EXPECT_EQ(Surface()->size(), specified + by) << look;
        EXPECT_EQ(Surface()->minimumSize(), specified) << look;
        ASSERT_TRUE(ClickButton(Surface(), "Show All"));
        EXPECT_EQ(PlacesOf(Surface(), names), after) << look;
        EXPECT_GE(RowsInView(List(Surface())), rows + by.height() / row) << look;
        EXPECT_TRUE(Frame()->grab().save(out + "/main-larger-" + look + ".png"));
    });

    // Closed by its close box at another size: that one.
    ResizeFrameBy(QSize(-60, -60), specified + by - QSize(60, 60));
    Frame()->close();
    app.reset();
    Start();
    EXPECT_EQ(Surface()->size(), specified + by - QSize(60, 60));
}

// The event setup likewise: its list takes the room; Exit, Help and the sort order keep to
// the bottom left corner, Add to Delete Old and the total to the bottom right one.
TEST_F(WindowSizeTest, TheEventSetupGrowsWithItsListAndOpensAgainAtItsSize) {
    Start();
    const auto names = {"id1", "id998", "id11", "id10", "id303", "id306", "id155", "id150"};
    const QSize by(140, 100);
    QSize specified;
    Places before, after;
    InSetup([&](QWidget* w) {
        specified = w->size();
        ExpectTemplateSize(w, "MAINDIALOG");
        EXPECT_EQ(w->minimumSize(), specified);
        QListView* list = List(w);
        ASSERT_EQ(RowCount(list), 300);
        ASSERT_TRUE(Soon([&] { return RowsInView(list) > 0; }));
        const int rows = RowsInView(list);
        const int row = list->visualRect(Row(list, 0)).height();
        before = PlacesOf(w, names);
        const std::vector<int> list_before = Edges(list);
        w->resize(specified + by); // as a window manager does
        ASSERT_TRUE(Soon([&] { return w->size() == specified + by; }));
        EXPECT_GE(RowsInView(list), rows + by.height() / row);
        after = PlacesOf(w, names);
        for (const char* left : {"id1", "id998", "id11", "id10"}) { // Exit, Help, the order
            EXPECT_EQ(after.at(left)[0], before.at(left)[0]) << left;
            EXPECT_EQ(after.at(left)[3], before.at(left)[3]) << left;
        }
        for (const char* right : {"id303", "id306", "id155"}) { // Add, Delete Old, the total
            EXPECT_EQ(after.at(right)[2], before.at(right)[2]) << right;
            EXPECT_EQ(after.at(right)[3], before.at(right)[3]) << right;
        }
        EXPECT_EQ(after.at("id150"), std::vector<int>({before.at("id150")[0], before.at("id150")[1],
                                                       before.at("id150")[2] + by.width(),
                                                       before.at("id150")[3] + by.height()}));
        EXPECT_EQ(Edges(list)[2], list_before[2]);
        EXPECT_LT(std::abs(Edges(list)[3] - list_before[3]), row);
        w->resize(10, 10);
        EXPECT_TRUE(Soon([&] { return w->size() == specified; }));
        EXPECT_EQ(PlacesOf(w, names), before);
        w->resize(specified + by);
        ASSERT_TRUE(Soon([&] { return w->size() == specified + by; }));
    });
    InLightAndDark([&](const char* look, const QPalette&, const QString& out) {
        InSetup([&](QWidget* w) {
            EXPECT_EQ(w->size(), specified + by) << look;
            EXPECT_EQ(PlacesOf(w, names), after) << look;
            EXPECT_TRUE(w->grab().save(out + "/event-setup-larger-" + look + ".png"));
            // Left by its close box at the size it opened at: that one stays.
            w->close();
        });
    });
    InSetup([&](QWidget* w) { EXPECT_EQ(w->size(), specified + by); });
}

// A settings file that is missing, damaged or no file, or that holds no size for the window
// or a smaller one than it is made for, means the size the window is made for.
TEST_F(WindowSizeTest, WithoutAKeptSizeTheWindowsOpenAtTheirOwn) {
    Start();
    const QSize main = Surface()->size();
    QSize setup;
    InSetup([&](QWidget* w) { setup = w->size(); });
    app.reset();
    const std::string kept = "[Windows]\nMainWindow=@Size(" + std::to_string(main.width() + 50) +
                             " " + std::to_string(main.height() + 40) + ")\nEventSetup=@Size(" +
                             std::to_string(setup.width() + 50) + " " +
                             std::to_string(setup.height() + 40) + ")\n";
    const struct {
        const char* what;
        std::string content; // none: no file; "/": a folder in its place
        bool kept;
    } cases[] = {
        {"as kept", kept, true},
        {"no file", "", false},
        {"a folder", "/", false},
        {"no group", kept.substr(kept.find('\n') + 1), false},
        {"not a size", "[Windows]\nMainWindow=wide\nEventSetup=640x480\n", false},
        {"no area", "[Windows]\nMainWindow=@Size(0 -3)\nEventSetup=@Size(-1 -1)\n", false},
        {"other windows", "[Windows]\nHelp=@Size(900 900)\n", false},
        {"smaller", "[Windows]\nMainWindow=@Size(100 80)\nEventSetup=@Size(90 90)\n", false},
        {"cut short", kept.substr(0, kept.find("@Size(") + 8), false},
        {"binary", std::string(3000, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(settings.File());
        if (c.content == "/")
            fs::create_directories(settings.File());
        else if (!c.content.empty())
            WriteBytes(settings.File(), c.content);
        Start();
        const QSize grown = c.kept ? QSize(50, 40) : QSize(0, 0);
        EXPECT_EQ(Surface()->size(), main + grown);
        InSetup([&](QWidget* w) { EXPECT_EQ(w->size(), setup + grown); });
        app.reset();
    }
}

// A kept size larger than the screen opens within its available area.
TEST_F(WindowSizeTest, AKeptSizeLargerThanTheScreenOpensWithinIt) {
    WriteBytes(settings.File(),
               "[Windows]\nMainWindow=@Size(20000 20000)\nEventSetup=@Size(20000 20000)\n");
    Start();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(Soon([&] { return Frame()->frameGeometry().size() != Frame()->size(); }));
    EXPECT_LE(Frame()->frameGeometry().width(), room.width());
    EXPECT_LE(Frame()->frameGeometry().height(), room.height());
    EXPECT_GT(Surface()->width(), Surface()->minimumWidth());
    InSetup([&](QWidget* w) {
        EXPECT_TRUE(Soon([&] { return w->frameGeometry().size() != w->size(); }));
        EXPECT_TRUE(room.contains(w->frameGeometry()))
            << w->frameGeometry().width() << "x" << w->frameGeometry().height();
    });
}

} // namespace
