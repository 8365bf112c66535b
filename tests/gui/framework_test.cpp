#include "core/crt.h"
#include "core/resource_set.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/spin.h"
#include "gui/window_rect.h"
#include "window/application.h"
#include "window/dialog.h"
#include "window/frame_window.h"
#include "window/modal_scope.h"
#include "window/resource_registry.h"
#include "window/template_build.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The templates of these tests, in the resource script's own language.
std::string Script(int font_points) {
    return R"(
DIALOG Sample
  CAPTION "Sample"
  RECT 10 10 200 120
  FONT )" + std::to_string(font_points) +
           R"( "MS Sans Serif"
  STYLE popup caption sysmenu modalframe grey
  CONTROL 101 edit        ""           10  10  80  12  tabstop border
  CONTROL 102 checkbox    "Check"      10  26  60  10  tabstop
  CONTROL 103 radiobutton "One"        10  40  40  10  tabstop group
  CONTROL 104 radiobutton "Two"        10  52  40  10  tabstop
  CONTROL 109 checkbox    "Apart"      10  64  40  10  tabstop group
  CONTROL 110 radiobutton "Three"      60  64  40  10  tabstop group
  CONTROL 111 radiobutton "Four"       60  76  40  10  tabstop
  CONTROL 105 listbox     ""          100  10  90  60  tabstop group sorted notify usetabstops vscroll border
  CONTROL 106 combobox    ""          100  76  90  46  tabstop dropdown
  CONTROL   1 pushbutton  ""           10  92  37  25  tabstop custom default okface
  CONTROL   2 pushbutton  ""           60  92  37  25  tabstop custom cancelface
  CONTROL 120 pushbutton  "Run"       110  92  37  25  tabstop custom
  CONTROL  -1 hline       ""            0  88 200   1  custom
END
DIALOG Ask
  CAPTION "Ask"
  RECT 10 10 100 40
  FONT 8 "MS Sans Serif"
  STYLE popup caption modalframe
  CONTROL 101 edit       ""   4  4 60 12 tabstop border
  CONTROL 102 pushbutton "Go" 4 20 30 14 tabstop
END
DIALOG Pane
  RECT 0 0 100 50
  FONT 8 "MS Sans Serif"
  STYLE child visible grey
  CONTROL 300 pushbutton "Quit" 4 4 40 20 tabstop
END
MENU Bar
  POPUP "File"
    ITEM "Exit" 103 disabled
    ITEM "Nobody" 777 disabled
  END
  POPUP "Help" right
    ITEM "Index" 24341
  END
END
ACCELERATORS 7
  KEY "F1" 24341
END
)";
}

void UseScript(int font_points) {
    ResourceSet set;
    std::string error;
    ASSERT_TRUE(ParseResources(Script(font_points), &set, &error)) << error;
    ResourceRegistry::Use(std::move(set));
}

// Types text as key presses carrying it, characters outside Latin-1 included.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

template <class T> T* Find(QWidget* root, const QString& text) {
    for (T* w : root->findChildren<T*>())
        if (QString(w->text()).remove('&') == text)
            return w;
    return nullptr;
}

struct Buffer {
    char name[6];
    std::uint16_t check;
    std::uint16_t one, two;
    TListBoxData lines;
    TComboBoxData kinds;
};

// The sample dialog with every kind of control bound to a transfer buffer.
class SampleDlg : public TDialog {
public:
    SampleDlg(TWindow* parent, Buffer* buffer) : TDialog(parent, "sample") {
        edit = MakeEdit(101, 6);
        check = MakeCheckBox(102);
        // Made Two before One: the transfer follows this order, not the order of the calls
        // below.
        two = MakeRadioButton(104);
        one = MakeRadioButton(103);
        list = MakeListBox(105);
        combo = MakeComboBox(106, 10);
        Transfer(edit, buffer->name);
        Transfer(check, &buffer->check);
        Transfer(one, &buffer->one);
        Transfer(two, &buffer->two);
        Transfer(list, &buffer->lines);
        Transfer(combo, &buffer->kinds);
    }
    void SetupWindow() override {
        TDialog::SetupWindow();
        set_up_with_name = edit->GetText();
    }
    TEdit* edit;
    TCheckBox* check;
    TRadioButton *one, *two;
    TListBox* list;
    TComboBox* combo;
    std::string set_up_with_name;
};

Buffer FilledBuffer() {
    Buffer b{};
    CopyText(b.name, "Ann");
    b.check = 1;
    b.one = 1;
    b.two = 1;
    b.lines.AddString("03/01\tc");
    b.lines.AddString("01/01\ta", true);
    b.lines.AddString("02/01\tb");
    b.kinds.AddString("Bill");
    b.kinds.AddString("Wedding");
    b.kinds.SelectString("Wedding");
    return b;
}

class FrameworkTest : public testing::Test {
protected:
    void SetUp() override { UseScript(8); }
    void TearDown() override {
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearModalAnswers();
        ResourceRegistry::UseEmbedded();
    }
};

// Before any test replaces them: the program's own templates and pictures are embedded.
TEST(EmbeddedResources, HoldTheProgramsTemplatesAndButtonFaces) {
    const ResourceSet& resources = ResourceRegistry::All();
    for (const char* name : {"INIT_DIALOG", "maindialog", "EVENT_DIALOG", "HOLIDAY_DIALOG",
                             "OPTIONS_DIALOG", "ABOUT_DIALOG"})
        EXPECT_NE(resources.FindDialog(name), nullptr) << name;
    EXPECT_NE(resources.FindMenu("MainMenu"), nullptr);
    EXPECT_NE(resources.FindAccelerators(400), nullptr);

    TDialog dialog(nullptr, "INIT_DIALOG");
    ASSERT_TRUE(dialog.Create());
    QWidget* quit = Find<QAbstractButton>(dialog.Widget(), "Quit");
    ASSERT_NE(quit, nullptr);
    // The picture face differs from a plain button with the same text.
    QPushButton plain("Quit", dialog.Widget());
    plain.setGeometry(quit->geometry());
    EXPECT_NE(quit->grab().toImage(), plain.grab().toImage());
}

// A picture fills the size asked, small or large, and is paler when disabled; an empty
// drawing here means the picture was not found or not drawn.
TEST(EmbeddedResources, PicturesAreDrawnAtEachSizeAndPalerWhenDisabled) {
    const QIcon icon = ResourceRegistry::Image("QUILLANE_ICON");
    const auto opaque = [](const QImage& image, int* most_alpha) {
        int count = 0;
        *most_alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                *most_alpha = std::max(*most_alpha, alpha);
                count += alpha > 0;
            }
        return count;
    };
    int small_alpha = 0, large_alpha = 0, greyed_alpha = 0;
    const QImage small = icon.pixmap(QSize(16, 16)).toImage();
    const QImage large = icon.pixmap(QSize(64, 64)).toImage();
    const int small_count = opaque(small, &small_alpha);
    const int large_count = opaque(large, &large_alpha);
    EXPECT_GT(small_count, 16 * 16 / 8);
    EXPECT_GT(large_count, 12 * small_count);
    EXPECT_EQ(large_alpha, 255);
    opaque(icon.pixmap(QSize(64, 64), QIcon::Disabled).toImage(), &greyed_alpha);
    EXPECT_GT(greyed_alpha, 0);
    EXPECT_LT(greyed_alpha, large_alpha);
}

// Every widget a template makes is found by its name: the template's name for the dialog,
// "id" and the id for a control with one, "pos" and its place for one without.
TEST_F(FrameworkTest, TemplateWidgetsAreNamedAfterTheirIdOrPlace) {
    TDialog dialog(nullptr, "Sample");
    TEdit* edit = dialog.MakeEdit(101, 6);
    TListBox* list = dialog.MakeListBox(105);
    ASSERT_TRUE(dialog.Create());
    QWidget* w = dialog.Widget();
    EXPECT_EQ(w->objectName(), "Sample");
    EXPECT_EQ(w->findChild<QLineEdit*>("id101"), edit->Widget());
    EXPECT_EQ(Find<QAbstractButton>(w, "OK"), w->findChild<QAbstractButton*>("id1"));
    EXPECT_EQ(Find<QRadioButton>(w, "Four"), w->findChild<QRadioButton*>("id111"));
    list->AddString("a line");
    auto* view = w->findChild<QListView*>("id105");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(RowText(view, 0), "a line");
    auto* line = w->findChild<QFrame*>("pos12"); // the dividing line has no id
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->frameShape(), QFrame::HLine);

    // In the program's own main window, each control of the template has exactly one widget
    // by its name.
    ResourceRegistry::UseEmbedded();
    const DialogTemplate& init = ResourceRegistry::Dialog("INIT_DIALOG");
    TDialog main(nullptr, "INIT_DIALOG");
    ASSERT_TRUE(main.Create());
    std::set<QString> names;
    for (std::size_t i = 0; i < init.controls.size(); ++i) {
        const QString name = ControlObjectName(init, i);
        names.insert(name);
        EXPECT_EQ(main.Widget()->findChildren<QWidget*>(name).size(), 1) << name.toStdString();
    }
    EXPECT_EQ(names.size(), init.controls.size());
    EXPECT_EQ(ControlObjectName(init, 0), "id" + QString::number(init.controls[0].id));
}

TEST_F(FrameworkTest, ControlsStandAtTheirDialogUnitsWhateverTheFont) {
    double widths[2];
    int i = 0;
    for (int points : {8, 16}) {
        UseScript(points);
        TDialog dialog(nullptr, "SAMPLE"); // names match without regard to case
        TEdit* edit = dialog.MakeEdit(101, 0);
        TButton* run = dialog.MakeButton(120);
        ASSERT_TRUE(dialog.Create());
        // Units come from the font the dialog really uses: four horizontal units are the
        // average letter width, eight vertical ones the line height.
        QFontMetrics metrics(dialog.Widget()->font());
        double letter =
            metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
            52.0;
        QSize size = dialog.Widget()->size();
        EXPECT_NEAR(size.width() * 4.0 / 200, letter, 0.55) << points;
        EXPECT_NEAR(size.height() * 8.0 / 120, metrics.height(), 0.1) << points;
        EXPECT_EQ(dialog.DialogBaseUnitX(), std::lround(size.width() * 4.0 / 200)) << points;
        // The system's base units are those of the classic system font at this screen's
        // resolution, whatever the dialog font.
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
        EXPECT_EQ(GetDialogBaseUnits() & 0xFFFF, std::lround(8 * dpi / 96));
        // Every control keeps its place in proportion to the dialog.
        auto expect_du = [&](QWidget* w, int x, int y, int cx, int cy) {
            QRect r = w->geometry();
            EXPECT_NEAR(r.x() * 200.0 / size.width(), x, 0.5) << points;
            EXPECT_NEAR(r.y() * 120.0 / size.height(), y, 0.5) << points;
            EXPECT_NEAR(r.width() * 200.0 / size.width(), cx, 0.5) << points;
            EXPECT_NEAR(r.height() * 120.0 / size.height(), cy, 0.5) << points;
        };
        expect_du(edit->Widget(), 10, 10, 80, 12);
        expect_du(run->Widget(), 110, 92, 37, 25);
        widths[i++] = dialog.Widget()->width();
    }
    EXPECT_GT(widths[1], widths[0] * 1.6); // twice the font, about twice the dialog
}

TEST_F(FrameworkTest, TransferFillsInCreationOrderBeforeSetupAndReadsBackOnlyOnOk) {
    Buffer buffer = FilledBuffer();
    SampleDlg dialog(nullptr, &buffer);
    QString shown_name;
    bool one_checked = false, two_checked = false;
    QStringList lines;
    int list_row = -1;
    QString combo_text;
    AnswerNextModal([&](QWidget* w) {
        shown_name = w->findChild<QLineEdit*>()->text();
        one_checked = Find<QRadioButton>(w, "One")->isChecked();
        two_checked = Find<QRadioButton>(w, "Two")->isChecked();
        auto* list = w->findChild<QListView*>();
        lines = RowTexts(list);
        list_row = list->currentIndex().row();
        combo_text = w->findChild<QComboBox*>()->currentText();
        QTest::keyClicks(w->findChild<QLineEdit*>(), "na");
        ClickButton(w, "Cancel");
    });
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    EXPECT_EQ(dialog.set_up_with_name, "Ann");
    EXPECT_EQ(shown_name, "Ann");
    EXPECT_TRUE(one_checked); // made last of the two, so its 1 came last
    EXPECT_FALSE(two_checked);
    EXPECT_EQ(lines, QStringList({"01/01\ta", "02/01\tb", "03/01\tc"}));
    EXPECT_EQ(list_row, 0); // the selected line, wherever sorting put it
    EXPECT_EQ(combo_text, "Wedding");
    EXPECT_STREQ(buffer.name, "Ann"); // Cancel copies nothing back
    EXPECT_EQ(buffer.two, 1);

    AnswerNextModal([&](QWidget* w) {
        QTest::keyClicks(w->findChild<QLineEdit*>(), "na");
        QTest::mouseClick(Find<QRadioButton>(w, "Two"), Qt::LeftButton);
        Find<QAbstractButton>(w, "Check")->click();
        auto* list = w->findChild<QListView*>();
        list->setCurrentIndex(Row(list, 2));
        w->findChild<QComboBox*>()->setEditText("Bill");
        ClickButton(w, "OK");
    });
    EXPECT_EQ(dialog.Execute(), IDOK);
    EXPECT_STREQ(buffer.name, "Annna");
    EXPECT_EQ(buffer.check, 0);
    EXPECT_EQ(buffer.one, 0);
    EXPECT_EQ(buffer.two, 1);
    ASSERT_EQ(buffer.lines.Strings.size(), 3u);
    EXPECT_EQ(buffer.lines.SelIndices, std::vector<int>{2});
    EXPECT_EQ(buffer.kinds.GetSelection(), "Bill");
    EXPECT_EQ(buffer.kinds.GetSelIndex(), 0);
}

TEST_F(FrameworkTest, KeysAndCloseBoxEndTheDialogThroughItsResponseTable) {
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;
        int result;
    };
    const Case cases[] = {
        {"Escape", [](QWidget* w) { QTest::keyClick(w->findChild<QLineEdit*>(), Qt::Key_Escape); },
         IDCANCEL},
        {"Enter in an edit",
         [](QWidget* w) { QTest::keyClick(w->findChild<QLineEdit*>(), Qt::Key_Return); }, IDOK},
        {"Enter on a push button",
         [](QWidget* w) {
             QWidget* cancel = Find<QAbstractButton>(w, "Cancel");
             // Focus moves only in the active window; a loaded machine may take a moment.
             w->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(w));
             cancel->setFocus();
             EXPECT_TRUE(QTest::qWaitFor([&] { return cancel->hasFocus(); }, 3000));
             QTest::keyClick(cancel, Qt::Key_Return);
         },
         IDCANCEL},
        {"close box", [](QWidget* w) { w->close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        Buffer buffer = FilledBuffer();
        SampleDlg dialog(nullptr, &buffer);
        AnswerNextModal([&](QWidget* w) {
            QTest::keyClicks(w->findChild<QLineEdit*>(), "x");
            c.act(w);
        });
        EXPECT_EQ(dialog.Execute(), c.result) << c.what;
        EXPECT_STREQ(buffer.name, c.result == IDOK ? "Annx" : "Ann") << c.what;
    }

    // A dialog may take OK and Cancel itself.
    Buffer buffer = FilledBuffer();
    SampleDlg dialog(nullptr, &buffer);
    int cancels = 0;
    dialog.OnCommand(IDCANCEL, [&] {
        if (++cancels == 2)
            dialog.EndDialog(42);
    });
    AnswerNextModal([](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.Execute(), 42);
    EXPECT_EQ(cancels, 2);
}

TEST_F(FrameworkTest, RadioButtonsSwitchWithinTheirGroupAndClicksAreCommands) {
    TDialog dialog(nullptr, "Sample");
    std::vector<int> commands;
    for (int id : {103, 104, 110, 111, 120})
        dialog.OnCommand(id, [&commands, id] { commands.push_back(id); });
    ASSERT_TRUE(dialog.Create());
    QWidget* w = dialog.Widget();
    auto* one = Find<QRadioButton>(w, "One");
    auto* two = Find<QRadioButton>(w, "Two");
    auto* three = Find<QRadioButton>(w, "Three");
    auto* four = Find<QRadioButton>(w, "Four");
    QTest::mouseClick(one, Qt::LeftButton);
    QTest::mouseClick(two, Qt::LeftButton);
    QTest::mouseClick(three, Qt::LeftButton);
    EXPECT_FALSE(one->isChecked());
    EXPECT_TRUE(two->isChecked()); // another group: Three leaves it alone
    EXPECT_TRUE(three->isChecked());
    QTest::mouseClick(four, Qt::LeftButton);
    EXPECT_FALSE(three->isChecked());
    QTest::mouseClick(Find<QAbstractButton>(w, "Run"), Qt::LeftButton);
    EXPECT_EQ(commands, (std::vector<int>{103, 104, 110, 111, 120}));
}

// As in dialogs on Windows, a radio group is one tab stop: Tab enters it at its checked button
// (at its first while none is checked), and the arrow keys move within it, checking as they go.
TEST_F(FrameworkTest, TabEntersARadioGroupAtItsCheckedButtonAndArrowsMoveWithinIt) {
    Buffer buffer = FilledBuffer();
    buffer.one = 0;
    buffer.two = 1;
    SampleDlg dialog(nullptr, &buffer);
    QStringList seen;
    AnswerNextModal([&](QWidget* w) {
        // A window of its own, without a parent: made active as the user's click would.
        w->activateWindow();
        auto* check = Find<QAbstractButton>(w, "Check");
        check->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return check->hasFocus(); }, 3000));
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            auto* at = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            seen << (at ? QString(at->text()).remove('&') : QStringLiteral("?")) +
                        (at && at->isChecked() ? QStringLiteral("*") : QString());
        };
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab,
                            Qt::Key_Up, Qt::Key_Tab, Qt::Key_Backtab})
            press(key);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    // Two is checked, Three and Four are not; Apart (a check box) stands between the groups.
    EXPECT_EQ(seen,
              QStringList({"Two*", "Apart", "Three", "Apart", "Two*", "One*", "Apart", "One*"}));
}

// The edit the dialog gives the focus, as it opens or once a message box over it has closed,
// is selected whole; one the user clicks into is not.
TEST_F(FrameworkTest, TheEditTheDialogFocusesIsSelectedWhole) {
    struct AskDlg : TDialog {
        AskDlg() : TDialog(nullptr, "Ask") { Transfer(MakeEdit(101, 6), name); }
        char name[6] = "Ann";
    } dialog;
    std::string opened, clicked, after_message;
    AnswerNextModal([&](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>();
        // A window of its own, without a parent: made active as the user's click would.
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 3000));
        opened = edit->selectedText().toStdString();
        QTest::mouseClick(Find<QAbstractButton>(w, "Go"), Qt::LeftButton);
        QTest::mouseClick(edit, Qt::LeftButton);
        clicked = edit->selectedText().toStdString();
        AnswerNextMessageBox(IDOK);
        dialog.MessageBox("Too long", "Error");
        // Without a window manager nothing hands the activation back.
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 3000));
        after_message = edit->selectedText().toStdString();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    EXPECT_EQ(opened, "Ann");
    EXPECT_EQ(clicked, "");
    EXPECT_EQ(after_message, "Ann");
}

TEST_F(FrameworkTest, EditsKeepTheirLimitAndRefuseWhatCp1252CannotHold) {
    TDialog dialog(nullptr, "Sample");
    TEdit* edit = dialog.MakeEdit(101, 6); // five characters
    TComboBox* combo = dialog.MakeComboBox(106, 4);
    ASSERT_TRUE(dialog.Create());
    auto* line = qobject_cast<QLineEdit*>(edit->Widget());
    Type(line, QString::fromUtf8("é€Ωab"));
    EXPECT_EQ(line->text(), QString::fromUtf8("é€ab"));
    EXPECT_EQ(edit->GetText(), "\xE9\x80"
                               "ab");
    QTest::keyClicks(line, "cdef");
    EXPECT_EQ(edit->GetText(), "\xE9\x80"
                               "abc");
    edit->SetText("\xE0 la");
    EXPECT_EQ(line->text(), QString::fromUtf8("à la"));
    edit->Clear();
    edit->Insert("x");
    EXPECT_EQ(edit->GetText(), "x");

    QLineEdit* combo_line = qobject_cast<QComboBox*>(combo->Widget())->lineEdit();
    Type(combo_line, QString::fromUtf8("ЖBirthday"));
    EXPECT_EQ(combo->GetText(), "Bir");
}

// A typing bound below the edit's limit: the program's longer text is shown whole and can be
// shortened; typing never makes a text longer than the bound, nor keeps one beyond it.
TEST_F(FrameworkTest, ATypingBoundLimitsOnlyWhatIsTyped) {
    TDialog dialog(nullptr, "Sample");
    TEdit* edit = dialog.MakeEdit(101, 6);
    ASSERT_TRUE(dialog.Create());
    edit->LimitTyping(3); // two characters
    auto* line = qobject_cast<QLineEdit*>(edit->Widget());
    line->setFocus();
    QTest::keyClicks(line, "1234");
    EXPECT_EQ(edit->GetText(), "12");

    edit->SetText("-3650"); // beyond the bound, within the limit
    EXPECT_EQ(edit->GetText(), "-3650");
    EXPECT_TRUE(line->hasAcceptableInput());
    line->end(false);
    QTest::keyClick(line, Qt::Key_9);
    EXPECT_EQ(edit->GetText(), "-3650");
    line->setSelection(4, 1);
    QTest::keyClick(line, Qt::Key_9); // same length: still beyond the bound
    EXPECT_EQ(edit->GetText(), "-3650");
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(edit->GetText(), "-365");
    line->selectAll();
    QTest::keyClicks(line, "7");
    EXPECT_EQ(edit->GetText(), "7");
    // The edit still refuses what cp1252 cannot hold and control characters.
    Type(line, QString::fromUtf8("Ω\n"));
    EXPECT_EQ(edit->GetText(), "7");
}

TEST_F(FrameworkTest, ListBoxShowsTheCoreListAndFollowsSelectionAndTopLine) {
    TDialog dialog(nullptr, "Sample");
    TListBox* list = dialog.MakeListBox(105);
    int selchanges = 0;
    dialog.OnNotify(105, LBN_SELCHANGE, [&] { ++selchanges; });
    ASSERT_TRUE(dialog.Create());
    dialog.Widget()->show();
    auto* view = dialog.Widget()->findChild<QListView*>();
    for (int i = 30; i > 0; --i)
        list->AddString(QString("%1\tline").arg(i, 2, 10, QChar('0')).toStdString());
    ASSERT_EQ(RowCount(view), 30);
    EXPECT_EQ(RowText(view, 0), "01\tline");
    EXPECT_EQ(RowText(view, 29), "30\tline");

    list->SetSelIndex(12);
    EXPECT_EQ(view->currentIndex().row(), 12);
    list->SetTopIndex(5);
    QApplication::processEvents();
    EXPECT_EQ(view->indexAt(QPoint(2, 2)).row(), 5);
    list->SetTopIndex(29); // as far down as the view can scroll
    QApplication::processEvents();
    EXPECT_GT(view->indexAt(QPoint(2, 2)).row(), 5);
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(Row(view, 29))));

    list->DeleteString(0);
    EXPECT_EQ(RowCount(view), 29);
    EXPECT_EQ(selchanges, 0); // the program's own changes do not notify

    const QModelIndex item = Row(view, view->indexAt(QPoint(2, 2)).row() + 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    EXPECT_EQ(list->GetSelIndex(), item.row());
    EXPECT_EQ(selchanges, 1);
    list->ClearList();
    EXPECT_EQ(RowCount(view), 0);
}

// The view reads the list's lines through its model: a fill from empty and an emptying are
// one reset each, single lines are row inserts and removes, and the rows read are the list's.
TEST_F(FrameworkTest, ListBoxChangesReachTheViewAsOneResetOrSingleRows) {
    TDialog dialog(nullptr, "Sample");
    TListBox* list = dialog.MakeListBox(105);
    ASSERT_TRUE(dialog.Create());
    dialog.Widget()->show();
    auto* view = dialog.Widget()->findChild<QListView*>();
    QAbstractItemModel* model = view->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(model, &QAbstractItemModel::rowsRemoved);

    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i)
        lines.push_back("line " + std::to_string(i));
    list->AddStrings(lines);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    ASSERT_EQ(RowCount(view), 5000);
    EXPECT_EQ(RowText(view, 4999), QString::fromStdString(std::string(list->GetString(4999))));

    const int at = list->AddString("line 2500a");
    EXPECT_EQ(inserts.count(), 1);
    ASSERT_EQ(inserts.at(0).at(1).toInt(), at);
    EXPECT_EQ(inserts.at(0).at(2).toInt(), at);
    EXPECT_EQ(RowText(view, at), "line 2500a");
    list->DeleteString(at);
    EXPECT_EQ(removes.count(), 1);
    EXPECT_EQ(RowText(view, at), QString::fromStdString(std::string(list->GetString(at))));

    TListBoxData data;
    data.AddString("b");
    data.AddString("a", true);
    list->Assign(data);
    EXPECT_EQ(resets.count(), 3); // emptied, then filled
    EXPECT_EQ(RowTexts(view), QStringList({"a", "b"}));
    EXPECT_EQ(view->currentIndex().row(), 0);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(removes.count(), 1);
}

// The user's moves and double clicks notify the dialog; the program's own selection does not.
TEST_F(FrameworkTest, ListBoxTellsOfTheUsersSelectionAndDoubleClick) {
    TDialog dialog(nullptr, "Sample");
    TListBox* list = dialog.MakeListBox(105);
    std::vector<std::string> seen;
    dialog.OnNotify(105, LBN_SELCHANGE,
                    [&] { seen.push_back("sel " + std::to_string(list->GetSelIndex())); });
    dialog.OnNotify(105, LBN_DBLCLK,
                    [&] { seen.push_back("dbl " + std::to_string(list->GetSelIndex())); });
    ASSERT_TRUE(dialog.Create());
    dialog.Widget()->show();
    auto* view = dialog.Widget()->findChild<QListView*>();
    list->AddStrings({"a", "b", "c"});
    list->SetSelIndex(0);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(list->GetSelIndex(), 1);
    list->SetSelIndex(2);
    EXPECT_EQ(view->currentIndex().row(), 2);
    const QPoint first = view->visualRect(Row(view, 0)).center();
    // A double click is a press and a release, then the double click (as a mouse sends it).
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(seen, (std::vector<std::string>{"sel 1", "sel 0", "dbl 0"}));

    // Deleting the selected line leaves none selected, and tells nobody.
    list->DeleteString(0);
    EXPECT_EQ(list->GetSelIndex(), -1);
    EXPECT_FALSE(view->selectionModel()->hasSelection());
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(FrameworkTest, ListLinesPutEachFieldAtItsTabStop) {
    TDialog dialog(nullptr, "Sample");
    TListBox* list = dialog.MakeListBox(105);
    ASSERT_TRUE(dialog.Create());
    dialog.Widget()->show();
    auto* view = dialog.Widget()->findChild<QListView*>();
    list->AddString("I\tI");
    const int stop = 40; // quarters of the average character width
    list->SetTabStops({stop});
    QApplication::processEvents();
    QImage image = view->viewport()->grab().toImage();
    QRect row = view->visualRect(Row(view, 0));
    // The columns with ink in the line: the first field at the left, the second at the stop.
    std::vector<int> inked;
    for (int x = 0; x < image.width(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 100) {
                inked.push_back(x);
                break;
            }
    ASSERT_FALSE(inked.empty());
    int expected = row.left() + 2 + stop * dialog.DialogBaseUnitX() / 4;
    auto second = std::find_if(inked.begin(), inked.end(), [&](int x) { return x > inked[0] + 8; });
    ASSERT_NE(second, inked.end());
    EXPECT_NEAR(*second, expected, 3);
}

TEST_F(FrameworkTest, MessageBoxesShowFixedTextAndButtonsWithoutIcon) {
    struct Case {
        unsigned type;
        int answer;
        std::vector<int> buttons;
    };
    const Case cases[] = {
        {MB_OK, IDOK, {IDOK}},
        {MB_OKCANCEL, IDOK, {IDOK, IDCANCEL}},
        {MB_OKCANCEL, IDCANCEL, {IDOK, IDCANCEL}},
        {MB_YESNO, IDYES, {IDYES, IDNO}},
        {MB_YESNO, IDNO, {IDYES, IDNO}},
    };
    TWindow window(nullptr);
    for (const Case& c : cases) {
        MessageBoxSeen seen;
        AnswerNextMessageBox(c.answer, &seen);
        int depth_inside = -1;
        QTimer::singleShot(1, [&] { depth_inside = ModalScope::Depth(); });
        EXPECT_EQ(window.MessageBox("Problem writing to file : events.dat  Disk may be full.",
                                    "Error", c.type),
                  c.answer);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, "Problem writing to file : events.dat  Disk may be full.");
        EXPECT_EQ(seen.caption, "Error");
        EXPECT_EQ(seen.answers, c.buttons);
        EXPECT_FALSE(seen.has_icon);
        EXPECT_EQ(depth_inside, 1);
        EXPECT_EQ(ModalScope::Depth(), 0);
    }
    std::string text, caption;
    AnswerNextMessageBox(IDCANCEL, &text, &caption);
    EXPECT_EQ(window.MessageBox("Continue?", "Warning", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(text, "Continue?");
    EXPECT_EQ(caption, "Warning");
}

TEST_F(FrameworkTest, CommandsNotificationsAndMessagesFindTheirHandler) {
    TWindow top(nullptr);
    TDialog dialog(&top, "Sample");
    int top_runs = 0, dialog_runs = 0;
    top.OnCommand(50, [&] { ++top_runs; });
    dialog.OnCommand(51, [&] { ++dialog_runs; });
    top.OnNotify(105, LBN_DBLCLK, [&] { ++top_runs; });
    dialog.OnMessage(200, [](unsigned w, long l) { return static_cast<long>(w) + l; });

    EXPECT_TRUE(dialog.Command(50)); // bubbles up
    EXPECT_TRUE(dialog.Command(51));
    EXPECT_FALSE(top.Command(51)); // never down
    EXPECT_FALSE(dialog.Command(52));
    EXPECT_TRUE(dialog.HasCommandHandler(50));
    EXPECT_FALSE(top.HasCommandHandler(51));
    EXPECT_TRUE(dialog.Notify(105, LBN_DBLCLK));
    EXPECT_FALSE(dialog.Notify(105, LBN_SELCHANGE));
    EXPECT_EQ(top_runs, 2);
    EXPECT_EQ(dialog_runs, 1);
    EXPECT_EQ(dialog.SendMessage(200, 3, 4), 7);
    EXPECT_EQ(dialog.SendMessage(201, 3, 4), 0);
}

// A control's click and notifications belong to the dialog that holds it, even where a
// window below has a command or notification of the same number; a menu command still goes
// down to the frame.
TEST_F(FrameworkTest, AControlsClickAndNotificationsStayInItsDialogAndMenuCommandsGoDown) {
    auto* client = new TDialog(nullptr, "Pane");
    TFrameWindow frame(nullptr, "Frame", client, true);
    frame.SetMenuResource("BAR");
    ASSERT_TRUE(frame.Create());
    frame.Widget()->show();
    std::vector<std::string> ran;
    auto note = [&ran](std::string what) { return [&ran, what] { ran.push_back(what); }; };
    // The ids of the sample's edit, check box and push button.
    for (int id : {101, 102, 120})
        client->OnCommand(id, note("client command " + std::to_string(id)));
    frame.OnCommand(103, note("frame command 103"));
    frame.OnCommand(102, note("frame command 102"));
    client->OnNotify(101, EN_KILLFOCUS, note("client kill focus 101"));
    client->OnNotify(105, LBN_SELCHANGE, note("client select 105"));
    client->OnNotify(105, LBN_DBLCLK, note("client double click 105"));

    Buffer buffer = FilledBuffer();
    SampleDlg dialog(client, &buffer);
    dialog.OnCommand(103, note("dialog command 103"));
    AnswerNextModal([&](QWidget* w) {
        QTest::mouseClick(Find<QAbstractButton>(w, "Check"), Qt::LeftButton);
        QTest::mouseClick(Find<QAbstractButton>(w, "One"), Qt::LeftButton);
        QTest::mouseClick(Find<QAbstractButton>(w, "Run"), Qt::LeftButton);
        auto* list = w->findChild<QListView*>();
        list->setCurrentIndex(list->model()->index(1, 0));
        emit list->doubleClicked(list->model()->index(1, 0));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w->findChild<QLineEdit*>(), &out);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    EXPECT_EQ(ran, std::vector<std::string>{"dialog command 103"});

    ran.clear();
    QMenu* file = nullptr;
    for (QAction* a : frame.Widget()->findChild<QMenuBar*>()->actions())
        if (a->text() == "File")
            file = a->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QAction* exit = file->actions()[0];
    EXPECT_TRUE(exit->isEnabled());
    exit->trigger();
    EXPECT_EQ(ran, std::vector<std::string>{"frame command 103"});
}

TEST_F(FrameworkTest, DialogCentresOverItsParentTruncatingHalves) {
    TDialog parent(nullptr, "Sample");
    ASSERT_TRUE(parent.Create());
    parent.Widget()->show();
    parent.MoveTo(101, 51);
    QApplication::processEvents();
    TDialog child(&parent, "Pane");
    TDialog::Rect inside{};
    child.OnCommand(IDOK, [] {});
    AnswerNextModal([&](QWidget*) {
        child.CentreOverParent();
        inside = child.WindowRect();
        child.EndDialog(IDOK);
    });
    EXPECT_EQ(child.Execute(), IDOK);
    // In the dialog font, the child is 179 x 92 and the parent 354 x 214: 101 + 175 / 2 and
    // 51 + 122 / 2, the odd half dropped.
    const TDialog::Rect p = parent.WindowRect();
    EXPECT_EQ(Rectangle(p), Rectangle({101, 51, 354, 214}));
    EXPECT_EQ(Rectangle(inside), Rectangle({188, 112, 179, 92}));
}

TEST_F(FrameworkTest, FrameFitsItsClientRunsMenuCommandsAndClosesWithIt) {
    auto* client = new TDialog(nullptr, "Pane");
    int exits = 0, help = 0;
    client->OnCommand(103, [&] { ++exits; });
    client->OnCommand(24341, [&] { ++help; });
    client->OnCommand(300, [client] { client->CloseWindow(); });
    TFrameWindow frame(nullptr, "Frame", client, true);
    frame.SetMenuResource("BAR");
    frame.SetAcceleratorTable(7);
    frame.SetIconResource("QUILLANE_ICON");
    frame.SetFixedSize(true);
    ASSERT_TRUE(frame.Create());
    QWidget* f = frame.Widget();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_EQ(client->Parent(), &frame);
    EXPECT_EQ(f->minimumSize(), f->maximumSize()); // fixed size
    EXPECT_FALSE(f->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(f->windowIcon().isNull());
    auto* bar = f->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(f->width(), client->Widget()->width());
    EXPECT_EQ(f->height(), client->Widget()->height() + bar->sizeHint().height());
    EXPECT_EQ(client->Widget()->mapTo(f, QPoint(0, 0)).y(), bar->sizeHint().height());

    QMenu* file = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "File")
            file = a->menu();
    ASSERT_NE(file, nullptr);
    QAction* exit = file->actions()[0];
    QAction* nobody = file->actions()[1];
    EXPECT_FALSE(exit->isEnabled()); // as the template says, until the menu opens
    client->Widget()->findChild<QAbstractButton*>()->setFocus();
    emit file->aboutToShow();
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_FALSE(nobody->isEnabled());
    exit->trigger();
    EXPECT_EQ(exits, 1);
    QTest::keyClick(f, Qt::Key_F1);
    EXPECT_EQ(help, 1);

    int xres = 0, yres = 0;
    GetDEVres(&xres, &yres);
    EXPECT_EQ(xres, QGuiApplication::primaryScreen()->geometry().width());
    EXPECT_EQ(yres, QGuiApplication::primaryScreen()->geometry().height());

    QTest::mouseClick(Find<QAbstractButton>(client->Widget(), "Quit"), Qt::LeftButton);
    Spin(50);
    EXPECT_EQ(client->Widget(), nullptr);
    EXPECT_FALSE(f->isVisible());
}

// Counts its idle calls and what it saw at each.
class IdleApp : public TApplication {
public:
    IdleApp() : TApplication("Test") {}
    bool IdleAction(long) override {
        ++calls;
        if (ModalScope::Depth() > 0 || modal_open)
            ++calls_while_modal;
        return again;
    }
    bool again = false;
    bool modal_open = false;
    int calls = 0;
    int calls_while_modal = 0;
};

TEST_F(FrameworkTest, IdleActionRunsWhenTheLoopWaitsButNeverSpinsNorUnderAModal) {
    IdleApp app;
    Spin(20);
    EXPECT_GE(app.calls, 1); // the loop waited

    app.calls = 0;
    Spin(1000);
    EXPECT_LE(app.calls, 5); // an idle loop waits for messages instead

    app.again = true;
    app.calls = 0;
    Spin(1000);
    EXPECT_GE(app.calls, 2); // asked again, it comes back after a pause...
    EXPECT_LE(app.calls, 1000 / TApplication::kIdleRepeatMs + 2); // ...not at once

    TDialog dialog(nullptr, "Sample");
    AnswerNextModal([&](QWidget* w) {
        app.modal_open = true;
        QTimer::singleShot(700, w, [&, w] {
            app.modal_open = false;
            ClickButton(w, "OK");
        });
    });
    EXPECT_EQ(dialog.Execute(), IDOK);
    AnswerNextMessageBox(IDOK);
    app.modal_open = true;
    TWindow(nullptr).MessageBox("Wait", "Test");
    app.modal_open = false;
    EXPECT_EQ(app.calls_while_modal, 0);
}

// Qt's own modal windows, whoever opens them and whether they run a loop of their own or not,
// hold idle work back as the program's own dialogs do; once one closes, the loop's next wait
// runs the work held back.
TEST_F(FrameworkTest, AnyModalWindowHoldsIdleWorkBackUntilItCloses) {
    IdleApp app;
    struct Case {
        const char* what;
        std::function<void()> open; // returns once the window has closed
    };
    const Case cases[] = {
        {"file dialog", [] { QFileDialog(nullptr, "Open").exec(); }},
        {"colour dialog", [] { QColorDialog::getColor(Qt::red); }},
        {"message box", [] { QMessageBox::information(nullptr, "Test", "Wait"); }},
        {"progress dialog shown without a loop of its own",
         [] {
             QProgressDialog progress("Working", "Cancel", 0, 100);
             progress.setWindowModality(Qt::ApplicationModal);
             progress.show();
             while (progress.isVisible())
                 Spin(5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spin(20);
        int calls_while_open = -1;
        AnswerNextModal([&](QWidget* w) {
            const int before = app.calls;
            Spin(300);
            calls_while_open = app.calls - before;
            ASSERT_NE(qobject_cast<QDialog*>(w), nullptr);
            static_cast<QDialog*>(w)->reject();
        });
        c.open();
        EXPECT_EQ(calls_while_open, 0);
        const int after_close = app.calls;
        Spin(50);
        EXPECT_GT(app.calls, after_close);
    }
}

// The program object's whole course: Run builds the main window, the loop runs idle work, and
// the program ends when the frame's client goes.
class RunApp : public TApplication {
public:
    RunApp() : TApplication("Test") {}
    void InitApplication() override { order += "app "; }
    void InitMainWindow() override {
        order += "main ";
        client = new TDialog(nullptr, "Pane");
        SetMainWindow(new TFrameWindow(nullptr, "Frame", client, true));
    }
    bool IdleAction(long) override {
        if (++idle == 3)
            client->CloseWindow();
        return true;
    }
    std::string order;
    TDialog* client = nullptr;
    int idle = 0;
};

TEST_F(FrameworkTest, RunStartsTheMainWindowAndEndsWhenItCloses) {
    RunApp app;
    EXPECT_EQ(TApplication::Current(), &app);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.order, "app main ");
    EXPECT_GE(app.idle, 3);
    EXPECT_EQ(app.GetMainWindow(), nullptr);
}

// Work that waits for the window to be seen: MainWindowShown turns true only once the main
// window has been exposed, and the idle work runs again then; a window the desktop never
// shows counts as shown after a while, so that such work is not put off for good.
class ShownApp : public TApplication {
public:
    ShownApp() : TApplication("Test") {}
    void InitMainWindow() override {
        SetMainWindow(new TFrameWindow(nullptr, "Frame", new TDialog(nullptr, "Pane"), true));
    }
    bool IdleAction(long) override {
        ++calls;
        last_call.start();
        QWindow* window = GetMainWindow() ? GetMainWindow()->Widget()->windowHandle() : nullptr;
        if (MainWindowShown() && !first_shown.isValid()) {
            first_shown.start();
            exposed_when_shown = window && window->isExposed();
        }
        return false;
    }
    QElapsedTimer first_shown;
    bool exposed_when_shown = false;
    int calls = 0;
    QElapsedTimer last_call;
};

TEST_F(FrameworkTest, MainWindowShownWaitsForTheWindowOnTheScreen) {
    {
        ShownApp app;
        app.InitInstance();
        QWidget* frame = app.GetMainWindow()->Widget();
        // The platform exposes the window from the loop, after show.
        EXPECT_FALSE(frame->windowHandle()->isExposed());
        EXPECT_FALSE(app.MainWindowShown());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        Spin(50);
        ASSERT_TRUE(app.first_shown.isValid());
        EXPECT_TRUE(app.exposed_when_shown);
        // Done watching, it leaves nothing behind to wake the idle program: past the loop's
        // first waits, it sleeps until the end, past the fallback's time.
        Spin(100);
        const int calls = app.calls;
        Spin(TApplication::kShownFallbackMs + 300);
        EXPECT_GE(app.last_call.elapsed(), TApplication::kShownFallbackMs + 200);
        EXPECT_LE(app.calls - calls, 2);
    }
    ShownApp hidden;
    QElapsedTimer started;
    started.start();
    hidden.InitInstance();
    hidden.GetMainWindow()->Widget()->hide(); // before the desktop could show it
    Spin(TApplication::kShownFallbackMs / 2);
    EXPECT_FALSE(hidden.MainWindowShown());
    Spin(TApplication::kShownFallbackMs);
    ASSERT_TRUE(hidden.first_shown.isValid());
    EXPECT_FALSE(hidden.exposed_when_shown);
    EXPECT_GE(started.elapsed(), TApplication::kShownFallbackMs);
}

} // namespace
