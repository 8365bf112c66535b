// What tools on the accessibility bus do through Qt's accessibility interfaces: the same as
// the user, through the same checks and notifications.

#include "core/resource_set.h"
#include "window/accessible_document.h"
#include "window/controls.h"
#include "window/dialog.h"
#include "window/frame_window.h"
#include "window/resource_registry.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <memory>
#include <string>

namespace {

// Builds real windows from the resource script below, finds their Qt widgets by control id, works
// them through QAccessible interfaces, and compares the outcome with what the program's own
// control objects report. The fixture installs the parsed script in ResourceRegistry, creates the
// Faces dialog from it and puts the embedded resources back afterwards; the menu test does the
// same by itself with the Pane dialog and the Bar menu. The document test needs no script and
// works on a bare QTextBrowser. Work that an action posts is seen only after the event loop has
// run, so those tests wait briefly before they look.
constexpr char kScript[] = R"(
DIALOG Faces
  CAPTION "Faces"
  RECT 10 10 200 120
  FONT 8 "MS Sans Serif"
  STYLE popup caption sysmenu modalframe grey
  CONTROL 101 edit        ""           40  10  80  12  tabstop border
  CONTROL 102 edit        ""           40  24  80  12  tabstop border uppercase
  CONTROL 103 edit        ""           40  38  80  12  border readonly
  CONTROL 104 checkbox    "Enabled"    10  54  60  10  tabstop
  CONTROL 105 radiobutton "One"        10  66  40  10  tabstop group
  CONTROL 106 radiobutton "Two"        10  78  40  10  tabstop
  CONTROL 107 listbox     ""          130  10  60  60  tabstop group notify vscroll border
  CONTROL 108 combobox    ""           40  92  80  46  tabstop dropdown
  CONTROL  -1 static      "Name"        4  10  30   8
  CONTROL  -1 static      "Kind"        4  92  30   8
  CONTROL  -1 static      "Beyond"    210  10  30   8
END
DIALOG Pane
  RECT 0 0 100 50
  FONT 8 "MS Sans Serif"
  STYLE child visible grey
  CONTROL 300 pushbutton "Quit" 4 4 40 20 tabstop
END
MENU Bar
  POPUP "File"
    ITEM "Open" 201
  END
  ITEM "Options" 202
END
)";

// The dialog under test: its constructor ties a control object to each script control with an id
// of its own, so the numbers here must match the CONTROL lines. Its handlers write to one log,
// from which a test reads both how often and in what order the program was told.
class FacesDlg : public TDialog {
public:
    FacesDlg() : TDialog(nullptr, "Faces") {
        name = MakeEdit(101, 21);
        code = MakeEdit(102, 21);
        shown = MakeEdit(103, 21);
        enabled = MakeCheckBox(104);
        one = MakeRadioButton(105);
        two = MakeRadioButton(106);
        list = MakeListBox(107);
        kind = MakeComboBox(108, 15);
        for (int id : {104, 105, 106})
            OnCommand(id, [this, id] { notified += std::to_string(id) + " "; });
        OnNotify(107, LBN_SELCHANGE, [this] { notified += "sel "; });
    }
    TEdit *name, *code, *shown;
    TCheckBox* enabled;
    TRadioButton *one, *two;
    TListBox* list;
    TComboBox* kind;
    // Grows through a test and is never cleared, so each expectation lists everything since the
    // dialog was made: "104 104 106 " means two notices from the check box, then one from the
    // second radio button.
    std::string notified;
};

class AccessibleControlsTest : public testing::Test {
protected:
    // The script goes into the registry before the dialog is made, because the dialog names its
    // resource only as "Faces". A failed ASSERT here keeps the test body from running, so the
    // tests may use made without checking it.
    void SetUp() override {
        ResourceSet set;
        std::string error;
        ASSERT_TRUE(ParseResources(kScript, &set, &error)) << error;
        ResourceRegistry::Use(std::move(set));
        made = std::make_unique<FacesDlg>();
        ASSERT_TRUE(made->Create());
        made->Widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(made->Widget()));
    }
    // Runs even when SetUp failed, where made may still be null and reset does nothing. The dialog
    // goes first, so it does not outlive the resources it was created from.
    void TearDown() override {
        made.reset();
        ResourceRegistry::UseEmbedded();
    }

    // Relies on each control's widget having the object name "id" plus its number, as in "id104".
    // A wrong id or a wrong widget class gives null, which the callers do not check for.
    template <class W> W* Widget(int id) const {
        return made->Widget()->findChild<W*>("id" + QString::number(id));
    }
    // Qt keeps the interface and hands out the same one for the same object, so callers must not
    // delete it.
    QAccessibleInterface* Face(QObject* o) const {
        return QAccessible::queryAccessibleInterface(o);
    }
    // What the posted work of an action has done once the events are through.
    void Settle() { QTest::qWait(20); }

    std::unique_ptr<FacesDlg> made;
};

TEST_F(AccessibleControlsTest, ACheckToggledThroughTheBusNotifiesOnceAsAClickDoes) {
    FacesDlg& dialog = *made;
    QAccessibleActionInterface* check = Face(Widget<QCheckBox>(104))->actionInterface();
    ASSERT_NE(check, nullptr);
    check->doAction(QAccessibleActionInterface::toggleAction());
    Settle();
    EXPECT_EQ(dialog.enabled->GetCheck(), TCheckBox::BF_CHECKED);
    EXPECT_EQ(dialog.notified, "104 ");
    // A click notifies once, not once more for its toggle; the program's own change not at all.
    QTest::mouseClick(Widget<QCheckBox>(104), Qt::LeftButton);
    Settle();
    EXPECT_EQ(dialog.enabled->GetCheck(), TCheckBox::BF_UNCHECKED);
    dialog.enabled->SetCheck(TCheckBox::BF_CHECKED);
    Settle();
    // One "104 " comes from the bus and one from the mouse; SetCheck in between added nothing.
    EXPECT_EQ(dialog.notified, "104 104 ");

    // A radio button: the one chosen tells, not the one it clears.
    dialog.one->SetCheck(TCheckBox::BF_CHECKED);
    // "One" was checked by the program, which logs nothing. Toggling "Two" clears it through the
    // group, and the missing "105 " shows that the cleared button stayed silent.
    Face(Widget<QRadioButton>(106))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    Settle();
    EXPECT_EQ(dialog.two->GetCheck(), TCheckBox::BF_CHECKED);
    EXPECT_EQ(dialog.one->GetCheck(), TCheckBox::BF_UNCHECKED);
    EXPECT_EQ(dialog.notified, "104 104 106 ");
}

TEST_F(AccessibleControlsTest, TextSetThroughTheBusPassesTheEditsCheck) {
    FacesDlg& dialog = *made;
    // The rows run in order on the same edits, so a refused text must leave what an earlier row
    // put there: the second to fourth rows all expect the text set by the first.
    struct Case {
        int id;
        QString set;
        QString kept; // what the edit holds after
    };
    dialog.name->SetText("Ann");
    dialog.code->SetText("AB");
    dialog.shown->SetText("Shown");
    const Case cases[] = {
        {101, "Caf\u00e9 \u20ac", "Caf\u00e9 \u20ac"}, // cp1252 holds both
        {101, "Bob\tSmith", "Caf\u00e9 \u20ac"},       // a tab would break the list's columns
        {101, "\u65e5\u672c Caf\u00e9", "Caf\u00e9 \u20ac"},
        {101, "Line\nbreak", "Caf\u00e9 \u20ac"},
        {102, "xy", "XY"},       // upper-cased as typed
        {103, "Other", "Shown"}, // nothing is typed into a read-only edit
    };
    for (const Case& c : cases) {
        QAccessibleInterface* face = Face(Widget<QLineEdit>(c.id));
        ASSERT_NE(face->editableTextInterface(), nullptr);
        // Replacing from 0 to the current length swaps the whole text, so a refusal shows as the
        // old text complete, not as a mixture.
        const int length = face->textInterface()->characterCount();
        face->editableTextInterface()->replaceText(0, length, c.set);
        EXPECT_EQ(Widget<QLineEdit>(c.id)->text(), c.kept) << c.set.toStdString();
    }
    // Inserted and set as a value alike.
    QAccessibleInterface* name = Face(Widget<QLineEdit>(101));
    // The same refusal by another route: a single tab inserted at the front. The widget holds
    // Unicode, while GetText gives cp1252 bytes, hence \xe9 for the e acute and \x80 for the euro
    // sign.
    name->editableTextInterface()->insertText(0, "\t");
    EXPECT_EQ(dialog.name->GetText(), "Caf\xe9 \x80");
    name->setText(QAccessible::Value, "Zo\u00eb");
    EXPECT_EQ(dialog.name->GetText(), "Zo\xeb");
    // A refused text leaves the typing bound as it was: three characters here.
    dialog.code->LimitTyping(4);
    dialog.code->SetText("XYZ");
    QAccessibleInterface* code = Face(Widget<QLineEdit>(102));
    // The tab gets this text refused, though it is also longer than the bound. Had the attempt
    // widened the bound and left it so, the key typed below would get in.
    code->editableTextInterface()->replaceText(0, 3, "ABCDE\t");
    EXPECT_EQ(dialog.code->GetText(), "XYZ");
    Widget<QLineEdit>(102)->setFocus();
    // The cursor goes to the end with nothing selected, so that the key would add to the text and
    // not replace any of it. With three characters already there the "w" must be dropped;
    // otherwise the edit would hold "XYZW".
    Widget<QLineEdit>(102)->end(false);
    QTest::keyClicks(Widget<QLineEdit>(102), "w");
    EXPECT_EQ(dialog.code->GetText(), "XYZ");
    // The program itself may set any text it holds.
    dialog.name->SetText("A\tB");
    EXPECT_EQ(dialog.name->GetText(), "A\tB");
}

TEST_F(AccessibleControlsTest, ALineSelectedThroughTheBusIsTheListsSelection) {
    FacesDlg& dialog = *made;
    dialog.list->AddString("Ann\t3\tx");
    dialog.list->AddString("Bob\t1");
    dialog.list->AddString("Cy\t0");
    // Starts on the first line, so that both actions below are real changes. The program's own
    // selection is not logged: the first bus action leaves just one "sel ".
    dialog.list->SetSelIndex(0);
    QAccessibleTableInterface* table = Face(Widget<QListView>(107))->tableInterface();
    ASSERT_NE(table, nullptr);
    QAccessibleInterface* bob = table->cellAt(1, 0);
    ASSERT_NE(bob, nullptr);
    // Without a reader of its own a line is read as its fields.
    EXPECT_EQ(bob->text(QAccessible::Name), "Bob, 1");
    bob->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(dialog.list->GetSelIndex(), 1);
    // Checked without Settle, so the list has to notify within the call itself, unlike the
    // buttons, whose tests let the events run first.
    EXPECT_EQ(dialog.notified, "sel ");
    table->selectRow(2);
    EXPECT_EQ(dialog.list->GetSelIndex(), 2);
    EXPECT_EQ(dialog.notified, "sel sel ");
    // Selecting a row replaces the earlier selection and does not add to it, even though the table
    // interface was asked for one row after another.
    EXPECT_EQ(Widget<QListView>(107)->selectionModel()->selectedRows().size(), 1);

    // A field's padding says nothing; a line given its own words is read in them.
    const int odd = dialog.list->AddString("odd\t line ");
    EXPECT_EQ(table->cellAt(odd, 0)->text(QAccessible::Name), "odd, line");
    // The second argument is what a reader is given instead of the fields; without it the line
    // would read "Dee, 4". The returned index serves as the table row.
    const int said = dialog.list->AddString("Dee\t4", "Dee, in four days");
    EXPECT_EQ(table->cellAt(said, 0)->text(QAccessible::Name), "Dee, in four days");
}

TEST_F(AccessibleControlsTest, TheComboIsNamedByItsLabelAndALabelOutsideIsNotShowing) {
    FacesDlg& dialog = *made;
    dialog.kind->SetText("Birthday");
    QAccessibleInterface* combo = Face(Widget<QComboBox>(108));
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    // The combo box has no caption in the script. Its name comes from the static "Kind", which
    // stands to its left at the same height, 92.
    EXPECT_EQ(combo->text(QAccessible::Name), "Kind");
    // No item was added to the list, so the value can only come from the text in the edit part.
    EXPECT_EQ(combo->text(QAccessible::Value), "Birthday");
    ASSERT_EQ(combo->childCount(), 2);
    EXPECT_EQ(combo->child(1)->object(), Widget<QComboBox>(108)->lineEdit());

    QLabel* beyond = nullptr;
    QLabel* inside = nullptr;
    for (QLabel* label : dialog.Widget()->findChildren<QLabel*>())
        (label->text() == "Beyond" ? beyond : label->text() == "Kind" ? inside : beyond) = label;
    ASSERT_NE(beyond, nullptr);
    ASSERT_NE(inside, nullptr);
    // "Beyond" starts at x 210, past the dialog's width of 200, so it is reported as invisible
    // although it keeps its name and role. "Kind", at x 4, lies within.
    EXPECT_TRUE(Face(beyond)->state().invisible);
    EXPECT_EQ(Face(beyond)->text(QAccessible::Name), "Beyond");
    EXPECT_EQ(Face(beyond)->role(), QAccessible::StaticText);
    EXPECT_FALSE(Face(inside)->state().invisible);
}

TEST(AccessibleMenus, AMenuCommandThroughTheBusRunsAfterTheCallAndTheFrameIsAWindow) {
    ResourceSet set;
    std::string error;
    ASSERT_TRUE(ParseResources(kScript, &set, &error)) << error;
    ResourceRegistry::Use(std::move(set));
    auto* client = new TDialog(nullptr, "Pane");
    // The handlers hold these counters by reference. They are declared before the frame, so they
    // outlive it.
    int open = 0, options = 0;
    client->OnCommand(201, [&] { ++open; });
    client->OnCommand(202, [&] { ++options; });
    // The menu belongs to the frame but the handlers to the client, so the counts also show that a
    // menu command finds its way from one to the other.
    TFrameWindow frame(nullptr, "Frame", client, true);
    frame.SetMenuResource("Bar");
    ASSERT_TRUE(frame.Create());
    frame.Widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.Widget()));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(frame.Widget())->role(), QAccessible::Window);

    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(frame.Widget()->findChild<QMenuBar*>());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->childCount(), 2);
    QAccessibleInterface* file = bar->child(0);
    QAccessibleInterface* direct = bar->child(1);
    EXPECT_EQ(file->text(QAccessible::Name), "File");
    EXPECT_EQ(direct->text(QAccessible::Name), "Options");
    EXPECT_EQ(direct->role(), QAccessible::MenuItem);
    EXPECT_EQ(direct->parent()->object(), bar->object());
    EXPECT_EQ(bar->indexOfChild(direct), 1);
    // A popup adds a level: the first child of "File" is the menu itself, and that menu's first
    // child is "Open". "Options" has no popup and is pressed directly on the bar.
    QAccessibleInterface* item = file->child(0)->child(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), "Open");
    EXPECT_EQ(item->parent()->object(), file->child(0)->object());

    for (QAccessibleInterface* face : {direct, item}) {
        ASSERT_NE(face->actionInterface(), nullptr);
        EXPECT_EQ(face->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // The call has returned before the commands run; they run once the events are through.
    EXPECT_EQ(open + options, 0);
    // Runs the event loop, which is what lets the posted commands through; both must have run
    // exactly once.
    QTest::qWait(20);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(options, 1);
    ResourceRegistry::UseEmbedded();
}

TEST(AccessibleDocument, APageIsADocumentToReadWithLinksToFollow) {
    QTextBrowser browser;
    // A followed link then only emits anchorClicked. The browser does not try to load "topic:7"
    // itself, which would replace the page being tested.
    browser.setOpenLinks(false);
    browser.setAccessibleName("Topic");
    // Called before the page has any text, so the interface has to answer from the document as it
    // is when asked.
    ShowAsDocument(&browser);
    browser.setHtml("<p>See <a href=\"topic:7\">the list</a> or <a href=\"topic:9\">dates</a>."
                    "</p><p>Second line.</p>");
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(&browser);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->role(), QAccessible::Document);
    EXPECT_EQ(page->text(QAccessible::Name), "Topic");
    EXPECT_TRUE(page->state().readOnly);
    QAccessibleTextInterface* text = page->textInterface();
    ASSERT_NE(text, nullptr);
    // The paragraphs are joined by one line break. "See the list or dates." fills offsets 0 to 21
    // and the break is at 22, so the second line starts at 23, as checked below.
    EXPECT_EQ(text->text(0, text->characterCount()), "See the list or dates.\nSecond line.");
    int start = 0, end = 0;
    // Offset 5 is the "h" of "the", which covers 4 to 6: an offset inside a word gives the whole
    // word.
    EXPECT_EQ(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), "the");
    EXPECT_EQ(text->textAtOffset(25, QAccessible::LineBoundary, &start, &end), "Second line.");
    EXPECT_EQ(start, 23);

    ASSERT_EQ(page->childCount(), 2);
    QAccessibleInterface* link = page->child(0);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), "the list");
    EXPECT_EQ(link->parent(), page);
    // Asks for the child afresh and looks it up again, so a link must be recognised by its place
    // in the page.
    EXPECT_EQ(page->indexOfChild(page->child(1)), 1);
    EXPECT_EQ(page->child(1)->text(QAccessible::Name), "dates");
    // Needs the browser to be shown and laid out, hence the wait for exposure above.
    EXPECT_FALSE(link->rect().isEmpty());

    QSignalSpy followed(&browser, &QTextBrowser::anchorClicked);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(followed.count(), 0); // after the call has its answer
    QTest::qWait(20);
    ASSERT_EQ(followed.count(), 1);
    EXPECT_EQ(followed.at(0).at(0).toUrl(), QUrl("topic:7"));

    // A new page, new links.
    browser.setHtml("<p>No links here.</p>");
    // The page interface obtained before the change is still used and must count the links anew.
    // The old link interface is not touched again, since its anchor is gone.
    EXPECT_EQ(page->childCount(), 0);
}

} // namespace
