// The program on a modern desktop: readable in a light and a dark palette, the focus where
// the user reads and always drawn, mnemonics and F10, a frame centred by its real outer
// rectangle and without a maximise box, every control on the accessibility tree with its
// true role and a name, and a reminder list of whole lines.

#include "core/geometry.h"
#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "gui/dark_palette.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "services/autostart.h"
#include "shell/quillane.h"
#include "test_support.h"
#include "window/dialog.h"
#include "window/frame_window.h"
#include "window/resource_registry.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// WCAG 2 contrast, written out here apart from the program's own.
double Channel(int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}
double Contrast(const QColor& a, const QColor& b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The contrast of the text that `painted` draws in the colour role `text` against what it
// is drawn on: the widget is grabbed as it is, and again with `text` given the colour of
// `ground` (set on `owner`, whose palette the widget paints with). Where the two pictures
// differ the text was drawn; the best contrast there is that of the glyphs' cores against
// their ground. 0 when no text was drawn in that role at all.
double TextContrast(QWidget* owner, QWidget* painted,
                    const std::vector<std::pair<QPalette::ColorRole, QPalette::ColorRole>>& roles,
                    const QRect& area = QRect(QPoint(0, 0), QSize(-1, -1))) {
    const QPalette saved = owner->palette();
    const QImage drawn = painted->grab(area).toImage();
    QPalette blank = saved;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto& [text, ground] : roles)
            blank.setColor(group, text, saved.color(group, ground));
    owner->setPalette(blank);
    const QImage bare = painted->grab(area).toImage();
    owner->setPalette(saved);
    double best = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixel(x, y) != bare.pixel(x, y))
                best = std::max(best, Contrast(drawn.pixelColor(x, y), bare.pixelColor(x, y)));
    return best;
}

constexpr double kReadable = 4.5;

// Lets events run until the condition holds (true) or a while has passed (false).
bool Soon(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 3000);
}

// Checks every caption, static text and list line that the surface shows.
void ExpectReadable(QWidget* surface, const DialogTemplate& t, const std::string& where) {
    // The sunken frames that draw a caption, as their template has it.
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const ControlTemplate& c = t.controls[i];
        if (c.kind == ControlKind::kRecessedFrame && !c.text.empty())
            if (QWidget* frame = surface->findChild<QWidget*>(
                    c.id == -1 ? "pos" + QString::number(i) : "id" + QString::number(c.id)))
                frame->setProperty("caption", QString::fromStdString(c.text));
    }
    int checked = 0;
    using P = QPalette;
    for (QWidget* w : surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isHidden())
            continue;
        const QString name = w->objectName();
        if (auto* list = qobject_cast<QListView*>(w)) {
            for (int row = 0; row < RowCount(list); ++row) {
                const QRect rect = list->visualRect(Row(list, row));
                if (!list->viewport()->rect().intersects(rect))
                    continue;
                const double c =
                    TextContrast(list, list->viewport(),
                                 {{P::Text, P::Base}, {P::HighlightedText, P::Highlight}}, rect);
                EXPECT_GE(c, kReadable) << where << " " << name.toStdString() << " line " << row;
                ++checked;
            }
            continue;
        }
        QString text;
        std::vector<std::pair<P::ColorRole, P::ColorRole>> roles;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            roles = {{P::WindowText, P::Window}};
        } else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
            text = static_cast<QAbstractButton*>(w)->text();
            roles = {{P::WindowText, P::Window}};
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            roles = {{P::ButtonText, P::Button}};
        } else if (w->property("caption").isValid()) {
            text = w->property("caption").toString(); // a frame that draws its caption
            roles = {{P::WindowText, P::Window}};
        }
        if (text.isEmpty())
            continue;
        EXPECT_GE(TextContrast(w, w, roles), kReadable)
            << where << " " << name.toStdString() << " \"" << text.toStdString() << "\"";
        ++checked;
    }
    EXPECT_GT(checked, 0) << where;
}

// The program on 15 March 1995 with a few events and the holiday table, in its real window.
class DesktopTest : public ProgramTest {
protected:
    QPalette saved_palette = QApplication::palette();

    void SetUp() override { WriteData(); }
    void TearDown() override {
        ProgramTest::TearDown();
        QApplication::setPalette(saved_palette);
    }

    static void WriteData() {
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kOnce, 1, 3, 1995, 14, "Dentist", "Meeting"));
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent", "Bill"));
        list.Add(MakeEvent(R::kYearly, 15, 3, 0, 14, "Mum", "Birthday"));
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
        fs::copy_file(QUILLANE_HOLIDAY_TABLE, "holidays.dat");
    }

    QWidget* Client() const { return app->mainwin->Widget(); }
    QListView* List() const { return Frame()->findChild<QListView*>("id101"); }
    QMenuBar* Bar() const { return Frame()->findChild<QMenuBar*>(); }
    QAbstractButton* Button(const char* object_name) const {
        return Frame()->findChild<QAbstractButton*>(object_name);
    }
    bool Running() const { return app->GetMainWindow() && Frame() && Frame()->isVisible(); }
};

// Light and dark, every text of the main window and of every dialog stands out from its
// ground; a screenshot of the main window in each palette for anyone to look at.
TEST_F(DesktopTest, EveryTextIsReadableInALightAndADarkPalette) {
    const std::pair<const char*, QPalette> palettes[] = {
        {"light", QApplication::style()->standardPalette()},
        {"dark", DarkPalette()},
    };
    const QString out = ScreenshotDir();
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        StartActive();
        ExpectReadable(Client(), ResourceRegistry::Dialog("INIT_DIALOG"),
                       std::string(name) + " main window");
        EXPECT_TRUE(Frame()->grab().save(out + "/main-" + name + ".png"));

        for (const DialogTemplate& t : ResourceRegistry::All().dialogs) {
            if (t.name == "INIT_DIALOG")
                continue;
            TDialog dialog(nullptr, t.name.c_str());
            ASSERT_TRUE(dialog.Create());
            dialog.Widget()->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.Widget()));
            ExpectReadable(dialog.Widget(), t, std::string(name) + " " + t.name);
        }
        app.reset();
    }

    // The desktop changes its palette while the program runs: the window follows.
    QApplication::setPalette(QApplication::style()->standardPalette());
    StartActive();
    QApplication::setPalette(DarkPalette());
    ExpectReadable(Client(), ResourceRegistry::Dialog("INIT_DIALOG"), "main window turned dark");
}

TEST_F(DesktopTest, TheFocusStartsOnTheListAndIsAlwaysDrawn) {
    StartActive();
    EXPECT_TRUE(Soon([&] { return List()->hasFocus(); }));
    QTest::keyClick(List(), Qt::Key_Space); // a stray Space presses no button
    QTest::qWait(20);
    ASSERT_TRUE(Running());

    // Each control shows plainly that it holds the focus, however the focus came to it: a
    // mark that stands out from its ground as any mark should (3 : 1).
    QAbstractButton* quit = Button("id300");
    QAbstractButton* upcoming = Button("id108");
    ASSERT_NE(quit, nullptr);
    ASSERT_NE(upcoming, nullptr);
    const auto around = [this](QWidget* w) {
        return Client()->grab(w->geometry().adjusted(-4, -4, 4, 4)).toImage();
    };
    const auto plain_change = [](const QImage& a, const QImage& b) {
        double best = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x)
                best = std::max(best, Contrast(a.pixelColor(x, y), b.pixelColor(x, y)));
        return best;
    };
    const QImage list_focused = around(List());
    const QImage quit_plain = around(quit);
    const QImage upcoming_plain = around(upcoming);

    quit->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(Soon([&] { return quit->hasFocus(); }));
    EXPECT_GE(plain_change(around(quit), quit_plain), 3.0) << "picture button";
    EXPECT_GE(plain_change(around(List()), list_focused), 3.0) << "list";

    QTest::mouseClick(upcoming, Qt::LeftButton); // already chosen: only the focus moves
    EXPECT_TRUE(Soon([&] { return upcoming->hasFocus(); }));
    EXPECT_TRUE(upcoming->isChecked());
    EXPECT_GE(plain_change(around(upcoming), upcoming_plain), 3.0) << "radio button";
    EXPECT_LT(plain_change(around(quit), quit_plain), 1.5) << "the focus left the button";
}

// Alt and a letter open a menu or press a button, F10 opens the menu bar, and the arrow keys
// run through all the menus, Help included.
TEST_F(DesktopTest, MnemonicsAndF10ReachEveryMenuAndButton) {
    StartActive();
    // The buttons: Show All and Show Upcoming switch, Quit ends the program.
    const int upcoming = RowCount(List());
    QTest::keyClick(Frame(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(
        Soon([&] { return Button("id107")->isChecked(); })); // a shortcut clicks a moment later
    EXPECT_TRUE(Soon([&] { return RowCount(List()) > upcoming; }));
    QTest::keyClick(Frame(), Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(Soon([&] { return Button("id108")->isChecked(); }));
    EXPECT_TRUE(Soon([&] { return RowCount(List()) == upcoming; }));
    for (const char* button : {"id300", "id998", "id302", "id301", "id306", "id108", "id107"})
        EXPECT_FALSE(QKeySequence::mnemonic(Button(button)->text()).isEmpty()) << button;
    std::map<QString, QMenu*> menus;
    for (QAction* action : Bar()->actions())
        if (action->menu())
            menus[QString(action->text()).remove('&')] = action->menu();
    ASSERT_EQ(menus.size(), 3u);

    const struct {
        Qt::Key key;
        const char* menu;
    } opens[] = {{Qt::Key_F, "File"}, {Qt::Key_S, "Setup"}, {Qt::Key_H, "Help"}};
    for (const auto& o : opens) {
        QTest::keyClick(Frame(), o.key, Qt::AltModifier);
        EXPECT_TRUE(Soon([&] { return QApplication::activePopupWidget() == menus[o.menu]; }));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        EXPECT_TRUE(Soon([&] {
            return QApplication::activePopupWidget() == nullptr || menus[o.menu]->isHidden();
        }));
        QTest::keyClick(Frame(), Qt::Key_Escape); // leaves the bar
    }
    QTest::keyClick(List(), Qt::Key_F10);
    EXPECT_TRUE(Soon([&] { return QApplication::activePopupWidget() == menus["File"]; }));
    // From Help the Left key goes back to Options, on the same bar.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTest::keyClick(Frame(), Qt::Key_Escape);
    QTest::keyClick(Frame(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(Soon([&] { return QApplication::activePopupWidget() == menus["Help"]; }));
    QTest::keyClick(menus["Help"], Qt::Key_Left);
    EXPECT_TRUE(Soon([&] { return Bar()->activeAction() != nullptr; }));
    EXPECT_EQ(Bar()->activeAction()->text().remove('&'), "Options");
    QTest::keyClick(Bar(), Qt::Key_Escape);
    QTest::keyClick(Frame(), Qt::Key_Escape);

    // Every entry of every menu has its own letter; Alt+O is the Options command.
    std::map<QString, QString> bar_letters;
    for (QAction* action : Bar()->actions())
        if (!action->isSeparator())
            bar_letters[QString(action->text()).remove('&')] =
                QKeySequence::mnemonic(action->text()).toString();
    EXPECT_EQ(bar_letters,
              (std::map<QString, QString>{
                  {"File", "Alt+F"}, {"Setup", "Alt+S"}, {"Options", "Alt+O"}, {"Help", "Alt+H"}}));
    for (const auto& [title, menu] : menus) {
        QStringList letters;
        for (QAction* item : menu->actions())
            if (!item->isSeparator()) {
                const QString letter = QKeySequence::mnemonic(item->text()).toString();
                EXPECT_FALSE(letter.isEmpty()) << item->text().toStdString();
                EXPECT_FALSE(letters.contains(letter)) << item->text().toStdString();
                letters << letter;
            }
    }
    int options = 0;
    app->mainwin->OnCommand(101, [&] { ++options; });
    List()->setFocus();
    ASSERT_TRUE(Soon([&] { return List()->hasFocus(); }));
    QTest::keyClick(Frame(), Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(Soon([&] { return options == 1; }));

    QTest::keyClick(Frame(), Qt::Key_Q, Qt::AltModifier);
    EXPECT_TRUE(Soon([&] { return !Running(); }));
}

// Setup, Start at Login writes or removes the autostart entry, and its check mark shows
// whether the entry is there, also when something else made or removed it.
TEST_F(DesktopTest, StartAtLoginWritesTheAutostartEntryAndShowsWhetherItIsThere) {
    TempDir config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
    const fs::path entry = config.path() / "autostart" / "quillane.desktop";
    StartActive();
    QMenu* setup = nullptr;
    for (QAction* action : Bar()->actions())
        if (action->menu() && action->text().remove('&') == "Setup")
            setup = action->menu();
    ASSERT_NE(setup, nullptr);
    QAction* login = setup->actions().at(3);
    ASSERT_EQ(login->text().remove('&'), "Start at Login");
    EXPECT_TRUE(login->isCheckable());
    const auto opened = [&] {
        emit setup->aboutToShow();
        return login->isChecked();
    };
    EXPECT_FALSE(opened());

    // From the keyboard: Alt+S opens Setup, L the item.
    List()->setFocus();
    QTest::keyClick(Frame(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(Soon([&] { return QApplication::activePopupWidget() == setup; }));
    QTest::keyClick(setup, Qt::Key_L);
    ASSERT_TRUE(Soon([&] { return fs::exists(entry); }));
    EXPECT_TRUE(login->isChecked());
    // A screen reader hears a checked item.
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(setup)->child(3);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), "Start at Login");
    EXPECT_TRUE(item->state().checkable);
    EXPECT_TRUE(item->state().checked);
    EXPECT_EQ(ReadBytes(entry.string()),
              *AutostartEntry(ThisProgramFile(), fs::current_path().string()));

    fs::remove(entry);
    EXPECT_FALSE(opened());
    WriteBytes(entry.string(), "[Desktop Entry]\n");
    EXPECT_TRUE(opened());
    login->trigger();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(login->isChecked());

    // A folder that cannot be made: the user is told, and the mark stays off.
    fs::remove_all(config.path() / "autostart");
    WriteBytes((config.path() / "autostart").string(), "a file, not a folder");
    MessageBoxSeen seen;
    AnswerNextMessageBox(IDOK, &seen);
    login->trigger();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Problem writing to file : " + entry.string());
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_FALSE(login->isChecked());
    EXPECT_FALSE(opened());
}

// Centred by its outer rectangle, title bar and border included, once the window system has
// put them around it; minimise and close boxes, no maximise box.
TEST_F(DesktopTest, TheFrameIsCentredByItsOuterRectangleAndCannotBeMaximised) {
    StartActive();
    QWidget* frame = Frame();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect outer;
    EXPECT_TRUE(Soon([&] { return (outer = frame->frameGeometry()).size() != frame->size(); }));
    EXPECT_EQ(outer.left(), CentredEdge(0, screen.width(), outer.width()));
    EXPECT_EQ(outer.top(), CentredEdge(0, screen.height(), outer.height()));

    const Qt::WindowFlags flags = frame->windowFlags();
    for (Qt::WindowType wanted :
         {Qt::CustomizeWindowHint, Qt::WindowTitleHint, Qt::WindowSystemMenuHint,
          Qt::WindowMinimizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(flags & wanted) << std::hex << wanted;
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    ASSERT_NE(frame->windowHandle(), nullptr);
    EXPECT_FALSE(frame->windowHandle()->flags() & Qt::WindowMaximizeButtonHint);
}

// The reminder list is as tall as its whole lines: under Show All the last line it shows
// ends at its bottom edge, with no part of another below.
TEST_F(DesktopTest, TheListShowsWholeLinesOnly) {
    StartActive();
    QTest::mouseClick(Button("id107"), Qt::LeftButton);
    QListView* list = List();
    list->scrollToTop();
    const int inner = list->viewport()->height();
    const QModelIndex last = list->indexAt(QPoint(2, inner - 1));
    ASSERT_TRUE(last.isValid());
    EXPECT_EQ(list->visualRect(last).bottom(), inner - 1);
    const int row = list->visualRect(last).height();
    EXPECT_EQ(inner % row, 0) << inner << " / " << row;
    EXPECT_GE(inner / row, 10); // about as many as the template's height holds
}

// Over every template: each control with its true role, and a name for every one the user
// works with (its own text, or the label its template sets beside it), free of '&'.
TEST_F(DesktopTest, EveryControlOfEveryTemplateHasItsRoleAndAName) {
    using A = QAccessible;
    const std::map<ControlKind, A::Role> roles = {
        {ControlKind::kPushButton, A::Button},
        {ControlKind::kHelpButton, A::Button},
        {ControlKind::kRadioButton, A::RadioButton},
        {ControlKind::kCheckBox, A::CheckBox},
        {ControlKind::kListBox, A::List},
        {ControlKind::kComboBox, A::ComboBox},
        {ControlKind::kEdit, A::EditableText},
        {ControlKind::kStatic, A::StaticText},
        {ControlKind::kGroupBox, A::Grouping},
        {ControlKind::kRecessedFrame, A::Grouping},
        {ControlKind::kHorizontalLine, A::Separator},
        {ControlKind::kVerticalLine, A::Separator},
    };
    // The labels that name the controls without a text of their own.
    const std::map<std::pair<std::string, int>, std::string> labels = {
        {{"INIT_DIALOG", 101}, "Date, Name, Age, Type, Days Left"},
        {{"INIT_DIALOG", 104}, "Current Date"},
        {{"MAINDIALOG", 9}, "Date, Name, Notify, Old?, Event"},
        {{"EVENT_DIALOG", 102}, "Month"},
        {{"EVENT_DIALOG", 103}, "Day"},
        {{"EVENT_DIALOG", 104}, "Year"},
        {{"EVENT_DIALOG", 105}, "Name"},
        {{"EVENT_DIALOG", 106}, "Event"},
        {{"EVENT_DIALOG", 107}, "Days Prior"},
        {{"HOLIDAY_DIALOG", 105}, "Holiday Name, Days, Enabled"},
        {{"HOLIDAY_DIALOG", 104}, "Days to Notify"},
        {{"HOLIDAY_DIALOG", 106}, "Description"},
        {{"OPTIONS_DIALOG", 101}, "Filename (.wav)"}, // the label's spacing is one blank
        {{"CALENDAR_FOLDER_DIALOG", 101}, "Folder"},
        {{"INIT_DIALOG", 105}, "Show Upcoming, Show All"}, // a frame named by what it holds
        {{"EVENT_DIALOG", 400}, "Notify"},
        {{"MAINDIALOG", -10}, "Sort By"}, // without an id: by its place, the tenth
    };
    std::size_t labelled = 0;
    for (const DialogTemplate& t : ResourceRegistry::All().dialogs) {
        TDialog dialog(nullptr, t.name.c_str());
        ASSERT_TRUE(dialog.Create());
        for (std::size_t i = 0; i < t.controls.size(); ++i) {
            const ControlTemplate& c = t.controls[i];
            const auto role = roles.find(c.kind);
            ASSERT_NE(role, roles.end());
            const std::string where = t.name + " control " + std::to_string(i) + " id " +
                                      std::to_string(c.id) + " \"" + c.text + "\"";
            // The widget at the control's place in the template (each stands on its own).
            QWidget* w = nullptr;
            for (QWidget* child :
                 dialog.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->objectName() ==
                    (c.id == -1 ? "pos" + QString::number(i) : "id" + QString::number(c.id)))
                    w = child;
            ASSERT_NE(w, nullptr) << where;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(face, nullptr) << where;
            EXPECT_EQ(face->role(), role->second) << where;
            const std::string name = face->text(A::Name).toStdString();
            EXPECT_EQ(name.find('&'), std::string::npos) << where;
            const auto label = labels.find({t.name, c.id == -1 ? -static_cast<int>(i + 1) : c.id});
            if (label != labels.end()) {
                EXPECT_EQ(name, label->second) << where;
                ++labelled;
            } else if (c.kind == ControlKind::kStatic || c.kind == ControlKind::kRecessedFrame) {
                EXPECT_EQ(name, QString::fromStdString(c.text).simplified().toStdString()) << where;
            } else if (role->second == A::Separator) {
                EXPECT_EQ(name, "") << where; // a line says nothing
            } else {
                EXPECT_FALSE(name.empty()) << where;
                if (c.kind == ControlKind::kHelpButton) {
                    EXPECT_EQ(name, "Help") << where; // the face's word, whatever the text
                } else if (!c.text.empty()) {
                    EXPECT_EQ(name, c.text) << where;
                }
            }
        }
    }
    EXPECT_EQ(labelled, labels.size());
}

// The Help menu stands on the accessibility tree with the others, and so do its items.
TEST_F(DesktopTest, TheMenusAndTheirItemsAreOnTheAccessibilityTree) {
    StartActive();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Bar());
    ASSERT_NE(bar, nullptr);
    std::map<QString, QStringList> seen;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* entry = bar->child(i);
        if (entry->role() != QAccessible::MenuItem)
            continue;
        QStringList items;
        if (entry->childCount() > 0)
            for (int k = 0; k < entry->child(0)->childCount(); ++k)
                items << entry->child(0)->child(k)->text(QAccessible::Name);
        seen[entry->text(QAccessible::Name)] = items;
    }
    const std::map<QString, QStringList> expected = {
        {"File", {"Import Calendar...", "Export Calendar...", "", "Exit"}},
        {"Setup",
         {"Events", "Holidays", "", "Start at Login", "Notify When Due", "Calendar Folder..."}},
        {"Options", {}},
        {"Help", {"Index", "Using help", "", "About..."}},
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
