// The event setup dialog, opened from the reminder window's Events command and driven as a
// user drives it: the entry dialog typed into, the message boxes answered, and then what
// events.dat holds and what list 9 shows.

#include "dialogs/common_commands.h"
#include "dialogs/init_dlg.h"
#include "dialogs/main_dlg.h"
#include "events/events.h"
#include "gui/dark_palette.h"
#include "gui/entry_fields.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "gui/window_rect.h"
#include "holidays/holidays.h"
#include "settings/settings.h"
#include "shell/quillane.h"
#include "special_files.h"
#include "test_support.h"
#include "window/frame_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// Setup lines pad their columns with blanks to a fixed width, so a name has to be stripped before
// it can be compared: " Dentist              " becomes "Dentist".
QString Trimmed(const QString& column) {
    return column.trimmed();
}

// The setup dialog as the user sees it, and the dialog object behind it.
struct SetupView {
    // The cast gives null when the window is not a TMainDlg, and findChild gives null when there
    // is no list with the id id9. InSetup checks both before it hands the view to a test, so the
    // methods below use them without asking.
    explicit SetupView(QWidget* window)
        : w(window), dialog(dynamic_cast<TMainDlg*>(TWindow::FromWidget(window))),
          list(window->findChild<QListView*>("id9")) {}
    QString Label(int id) const {
        auto* label = w->findChild<QLabel*>("id" + QString::number(id));
        return label ? label->text() : "<none>";
    }
    // Read from the model and not from the screen, so rows scrolled out of sight are included.
    QStringList Lines() const { return RowTexts(list); }
    // The name column of every line, in list order.
    QStringList Names() const {
        // The name stands in a different column in each sort order: second when sortby is 1 (date
        // first), first otherwise. "03/01/1995 \t Dentist \t One Time" splits at the tabs,
        // value(1) is " Dentist " and the result is "Dentist". The column is chosen anew at each
        // call, so Names stays right after the sort switch is clicked.
        QStringList names;
        const int column = dialog->ConfigData->sortby == 1 ? 1 : 0;
        for (const QString& line : Lines())
            names << Trimmed(line.split('\t').value(column));
        return names;
    }
    // The dialog's own idea of the selection, -1 for none. Row numbers are places in the order now
    // shown, not places in the event list.
    int Selected() const { return dialog->MainListBox->GetSelIndex(); }
    void Select(int row) const {
        list->setFocus();
        list->setCurrentIndex(Row(list, row));
    }
    // Presses a button of the dialog (by its text) as a mouse click does.
    void Press(const QString& text) const {
        // A missing button is reported but does not stop the test, so an answer queued for the
        // dialog it should have opened may still be waiting afterwards.
        EXPECT_TRUE(ClickButton(w, text)) << text.toStdString();
    }
    // Clicks a button that opens the entry dialog, acting in it first.
    void Enter(const QString& button, std::function<void(EntryFields&)> act) const {
        // The answer is queued before the press because the entry dialog is modal: the click does
        // not return until that dialog is closed. For the same reason the results can be checked
        // as soon as Enter returns. act has to press OK or Cancel itself, as the function from
        // Typed does.
        AnswerNextModal([act](QWidget* entry) {
            EntryFields f(entry);
            act(f);
        });
        Press(button);
    }

    QWidget* w;
    TMainDlg* dialog;
    QListView* list;
};

// OK in the entry dialog after typing the given fields over the defaults.
std::function<void(EntryFields&)> Typed(const QString& month, const QString& day,
                                        const QString& year, const QString& name,
                                        QAbstractButton* EntryFields::*recurrence = nullptr) {
    // Everything is captured by value, since the function runs later, when the arguments of Typed
    // may be gone. A null recurrence leaves the choice the dialog already shows.
    return [=](EntryFields& f) {
        if (recurrence)
            Click(f.*recurrence);
        // The recurrence is clicked first because it decides whether month and year can be typed.
        // For a monthly event they are read-only and skipped: Typed("4", "9", "1995", "Monthly",
        // &EntryFields::monthly) enters only the day 9 and the name.
        if (!f.month->isReadOnly()) {
            TypeOver(f.month, month);
            TypeOver(f.year, year);
        }
        TypeOver(f.day, day);
        TypeOver(f.name, name);
        ClickButton(f.name->window(), "OK");
    };
}

// The program started on Wednesday 15 March 1995 in a data directory of its own, with four
// events (one of them old) and no holidays.
class EventSetupTest : public ProgramTest {
protected:
    void SetUp() override {
        // MakeEvent takes the day before the month: 20, 3, 1960 is 20 March 1960. The order of
        // adding is the order in the file and in app->events (Anna 0, Dentist 1, Rent 2, Mum 3).
        // The tests index that list by these places, while the dialog shows the events sorted.
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kOnce, 1, 3, 1995, 14, "Dentist", "Meeting"));
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 5, "Rent", "Bill"));
        list.Add(MakeEvent(R::kYearly, 15, 3, 0, 14, "Mum", "Birthday"));
        EventsFile file("events.dat");
        // The file has to be there before Start, as the program loads its events from it.
        // WriteFile returns 1 for success; a fatal failure here keeps the test body from running.
        ASSERT_EQ(file.WriteFile(&list), 1);
        Start();
    }
    QStringList ReminderLines() const {
        return RowTexts(Window()->Widget()->findChild<QListView*>("id101"));
    }

    // Opens the setup with the reminder window's Events button, acts in it and leaves it with
    // Exit (or as act did).
    void InSetup(std::function<void(SetupView&)> act) {
        // ran tells a setup that was never opened from one in which act found nothing wrong.
        // Without it, a click that opened no dialog would let every check inside act be skipped in
        // silence.
        bool ran = false;
        AnswerNextModal([&](QWidget* w) {
            ran = true;
            SetupView s(w);
            if (!s.dialog || !s.list) {
                ADD_FAILURE() << "not the setup dialog";
            } else {
                // A failed ASSERT inside act returns from act only. The code after it still runs
                // and presses Exit, so the modal dialog does not stay open and block the test.
                act(s);
            }
            // Some tests close the dialog within act, by Escape or by closing the window. Exit is
            // pressed only if it is still showing.
            if (w->isVisible())
                ClickButton(w, "Exit");
        });
        ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
        EXPECT_TRUE(ran);
    }

    // What events.dat should hold for the program's event list as it stands.
    std::string Encoded() const { return EventsFile("events.dat").Encode(*app->events); }
};

TEST_F(EventSetupTest, OpensInDateOrderWithTheTotalCentredAndWritesTheSettings) {
    // Removed first, so that the file read further down can only have been written by this opening
    // of the dialog.
    fs::remove("quillane.ini");
    InSetup([&](SetupView& s) {
        EXPECT_EQ(s.w->windowTitle(), "Quillane - Event Setup");
        // Dentist's date, 1 March, is past on 15 March, and its line has an x in the fourth
        // column. Mum's line has a blank there, and as her event has no year (0), the year is
        // filled with blanks to keep the column's width.
        EXPECT_EQ(s.Lines().value(0).toStdString(),
                  "03/01/1995 \t Dentist              \t One Time\tx\t Meeting       ");
        EXPECT_EQ(s.Lines().value(1).toStdString(),
                  "03/15/     \t Mum                  \t Yearly  \t \t Birthday      ");
        EXPECT_EQ(s.Names(), QStringList({"Dentist", "Mum", "Anna", "Rent"}));
        // The heading after the first column has two possible places, labels 151 and 152, and the
        // one not in use is empty. Date order puts "Name" in 151; name order puts "Date" in 152,
        // further along, because names need a wider first column.
        EXPECT_EQ(s.Label(150), "Date");
        EXPECT_EQ(s.Label(151), "Name");
        EXPECT_EQ(s.Label(152), "");
        EXPECT_EQ(s.Label(155), "4");
        EXPECT_TRUE(s.w->findChild<QRadioButton*>("id11")->isChecked());
        EXPECT_FALSE(s.w->findChild<QRadioButton*>("id10")->isChecked());
        // 24, 76, 96 and 102 quarters of the base unit of 8 pixels.
        ASSERT_EQ(GetDialogBaseUnits() & 0xFFFF, 8) << "the stops below are for 96 dpi";
        // A quarter of the base unit is 8 / 4 = 2 pixels, which turns 24, 76, 96 and 102 into the
        // stops 48, 152, 192 and 204.
        EXPECT_EQ(s.dialog->DlgWidthUnits, 2u);
        EXPECT_EQ(s.dialog->MainListBox->GetTabStops(), (std::vector<int>{48, 152, 192, 204}));
        EXPECT_EQ(s.Selected(), 0); // the first line, so that Modify and Delete act at once
        // The settings are written as the dialog opens, even though nothing changed.
        EXPECT_EQ(ReadBytes("quillane.ini"), EncodeSettings(app->ConfigData));
        // Centred over the reminder window (532 x 280 at 134, 269): 134 + (532 - 510) / 2
        // and 269 + (280 - 270) / 2.
        EXPECT_EQ(Rectangle(Window()->WindowRect()), Rectangle({134, 269, 532, 280}));
        EXPECT_EQ(Rectangle(s.dialog->WindowRect()), Rectangle({145, 274, 510, 270}));
        // All the events must point at the one transfer buffer of this dialog, so the address is
        // compared and not the contents.
        for (const auto& event : *app->events)
            EXPECT_EQ(event->edata, &s.dialog->eventtransfer);
    });
}

TEST_F(EventSetupTest, TheSortSwitchRefillsAndWritesAndTheOrderInForceDoesNothing) {
    InSetup([&](SetupView& s) {
        // Opening the dialog has just written the settings. With the file gone, its presence after
        // a click shows whether that click wrote it.
        fs::remove("quillane.ini");
        Click(s.w->findChild<QRadioButton*>("id11")); // already in force
        EXPECT_FALSE(fs::exists("quillane.ini"));

        Click(s.w->findChild<QRadioButton*>("id10"));
        EXPECT_EQ(app->ConfigData.sortby, 2);
        EXPECT_EQ(s.Names(), QStringList({"Anna", "Dentist", "Mum", "Rent"}));
        EXPECT_EQ(s.Lines().value(0).toStdString(),
                  "Anna                 \t 03/20/1960 \t Yearly  \t \t Birthday      ");
        EXPECT_EQ(s.Label(150), "Name");
        EXPECT_EQ(s.Label(151), "");
        EXPECT_EQ(s.Label(152), "Date");
        // Only the first stop differs from date order: 52 quarters at 2 pixels each make 104,
        // where the date column needed 48.
        EXPECT_EQ(s.dialog->MainListBox->GetTabStops(), (std::vector<int>{104, 152, 192, 204}));
        EXPECT_EQ(ReadBytes("quillane.ini"), "sortby=2\r\nsoundfile=\r\nsoundenabled=1\r\n");
        // list_item is the row of an event's line and has to be renewed when the list is sorted
        // again. Rent is third in the event list but fourth by name, so its list_item must be 3,
        // and Mum, fourth in the list, must have 2.
        for (int i = 0; i < s.dialog->events->GetItemsInContainer(); ++i) {
            const Event* e = (*s.dialog->events)[i];
            EXPECT_EQ(s.Names().value(e->list_item).toStdString(), e->name);
        }

        fs::remove("quillane.ini");
        Click(s.w->findChild<QRadioButton*>("id10"));
        EXPECT_FALSE(fs::exists("quillane.ini"));
    });
    // The next opening keeps name order.
    InSetup([&](SetupView& s) {
        EXPECT_TRUE(s.w->findChild<QRadioButton*>("id10")->isChecked());
        EXPECT_EQ(s.Names().value(0), "Anna");
    });
}

TEST_F(EventSetupTest, AddWritesTheNewEventAtTheEndAndSelectsItsLine) {
    struct Case {
        const char* name;
        QAbstractButton* EntryFields::*recurrence;
        std::unique_ptr<Event> expected;
    };
    // The same date, 9 April 1995, is typed for each case. The monthly event is expected with
    // month and year 0 and with 5 days' notice where the others have 14, although no notice days
    // are typed.
    Case cases[3] = {
        {"Once", &EntryFields::once, MakeEvent(R::kOnce, 9, 4, 1995, 14, "Once", "Birthday")},
        {"Monthly", &EntryFields::monthly,
         MakeEvent(R::kMonthly, 9, 0, 0, 5, "Monthly", "Birthday")},
        {"Yearly", &EntryFields::yearly,
         MakeEvent(R::kYearly, 9, 4, 1995, 14, "Yearly", "Birthday")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied before the setup opens, because the Add command changes app->events. The cases
        // build on each other, as the program is not restarted between them: they end with 5, 6
        // and 7 events.
        Events expected;
        for (const auto& e : *app->events)
            expected.Add(std::make_unique<Event>(*e));
        expected.Add(std::make_unique<Event>(*c.expected));
        InSetup([&](SetupView& s) {
            s.Enter("Add", Typed("4", "9", "1995", c.name, c.recurrence));
            EXPECT_EQ(s.Label(155), QString::number(expected.GetItemsInContainer()));
            ASSERT_GE(s.Selected(), 0);
            EXPECT_EQ(s.Names().value(s.Selected()), c.name);
            // The list box's index and the view's current row are kept apart, so both are checked:
            // one is what the commands use, the other what the user sees.
            EXPECT_EQ(s.list->currentIndex().row(), s.Selected());
        });
        // Comparing the whole file shows two things at once: the new record is the last one, and
        // none of the earlier records changed.
        EXPECT_EQ(ReadBytes("events.dat"), EventsFile("x").Encode(expected));
    }
}

TEST_F(EventSetupTest, AddWithTheDefaultsStoresTodayYearlyBirthdayWith14Days) {
    InSetup([&](SetupView& s) {
        s.Enter("Add", [](EntryFields& f) { ClickButton(f.name->window(), "OK"); });
        EXPECT_EQ(s.Label(155), "5");
    });
    const std::string bytes = ReadBytes("events.dat");
    // A record takes 112 bytes, so the fifth one starts at 4 * 112 = 448.
    ASSERT_EQ(bytes.size(), 5u * 112);
    // month 3, day 15, year 1995, 14 days, no name, "Birthday", enabled and yearly.
    const std::string record = bytes.substr(4 * 112);
    // Numbers are stored in two bytes, low byte first: CB 07 is 0x07CB = 1995 and 0E 00 is 14. The
    // length is given to std::string because the text holds zero bytes, at the first of which it
    // would otherwise end.
    EXPECT_EQ(record.substr(0, 8), std::string("\x03\x00\x0F\x00\xCB\x07\x0E\x00", 8));
    EXPECT_EQ(record[8], '\0');
    EXPECT_EQ(record.substr(29, 9), std::string("Birthday\0", 9));
    // Five two-byte flags from offset 44. The first is the disabled flag, 0 here; the third, at
    // offset 48, is 1 and marks the event as yearly.
    EXPECT_EQ(record.substr(44, 10), std::string("\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00", 10));
}

TEST_F(EventSetupTest, AnInvalidDateReopensTheEntryWithWhatWasTyped) {
    const std::string before = ReadBytes("events.dat");
    InSetup([&](SetupView& s) {
        // Both are filled in while Press runs, so they are declared here, where they outlive the
        // answers that write to them.
        MessageBoxSeen first, second;
        // 30 February, then 31 February, then fixed to the 28th.
        AnswerNextModal([](QWidget* entry) {
            EntryFields f(entry);
            TypeOver(f.month, "2");
            TypeOver(f.day, "30");
            TypeOver(f.name, "Leap");
            Click(f.once);
            ClickButton(entry, "OK");
        });
        // The answers are queued in the order in which the windows will appear: entry, message,
        // entry, message, entry. One press of Add uses up all five, since the command itself opens
        // the entry again after an invalid date.
        AnswerNextMessageBox(IDOK, &first);
        AnswerNextModal([](QWidget* entry) {
            EntryFields f(entry);
            EXPECT_EQ(f.month->text(), "2");
            EXPECT_EQ(f.day->text(), "30");
            EXPECT_EQ(f.name->text(), "Leap");
            EXPECT_TRUE(f.once->isChecked());
            TypeOver(f.day, "31");
            ClickButton(entry, "OK");
        });
        AnswerNextMessageBox(IDOK, &second);
        AnswerNextModal([](QWidget* entry) {
            EntryFields f(entry);
            EXPECT_EQ(f.day->text(), "31");
            TypeOver(f.day, "28");
            ClickButton(entry, "OK");
        });
        s.Press("Add");
        for (const MessageBoxSeen* seen : {&first, &second}) {
            EXPECT_EQ(seen->text, "Invalid Date");
            EXPECT_EQ(seen->caption, "Error");
            EXPECT_EQ(seen->answers, std::vector<int>{IDOK});
            EXPECT_FALSE(seen->has_icon);
        }
        EXPECT_EQ(s.Label(155), "5");
    });
    const Event* added = (*app->events)[4];
    EXPECT_EQ(added->Day, 28);
    EXPECT_EQ(added->Month, 2);
    EXPECT_EQ(added->once, 1);
    EXPECT_EQ(ReadBytes("events.dat"), Encoded());
    // One record more, not three: the two refused dates left nothing behind in the file.
    EXPECT_EQ(ReadBytes("events.dat").size(), before.size() + 112);
}

// Typing at once into the field that has the focus replaces its text, in Modify and after
// "Invalid Date" sent the user back.
TEST_F(EventSetupTest, TypingAtOnceReplacesTheFocusedFieldInModifyAndAfterAnInvalidDate) {
    InSetup([&](SetupView& s) {
        s.Select(2); // Anna, 20 March
        ASSERT_EQ(s.Names().value(s.Selected()), "Anna");
        s.Enter("Modify", [](EntryFields& f) {
            EXPECT_EQ(f.month->text(), "3");
            // No field is cleared here first. If the old text were not selected when the dialog
            // opens, the 5 would join the 3 already there instead of replacing it.
            EXPECT_TRUE(TypeAtFocus(f.month, "5"));
            EXPECT_EQ(f.month->text(), "5");
            ClickButton(f.name->window(), "OK");
        });

        MessageBoxSeen invalid;
        AnswerNextModal([](QWidget* entry) {
            EntryFields f(entry);
            TypeOver(f.month, "2");
            TypeOver(f.day, "30");
            TypeOver(f.name, "Spring");
            ClickButton(entry, "OK");
        });
        AnswerNextMessageBox(IDOK, &invalid);
        AnswerNextModal([](QWidget* entry) {
            EntryFields f(entry);
            // The month left from the refused try is 2. Typing 3 over it makes the date 30 March,
            // which is valid, so this OK ends the command without another message.
            EXPECT_TRUE(TypeAtFocus(f.month, "3"));
            EXPECT_EQ(f.month->text(), "3");
            ClickButton(entry, "OK");
        });
        s.Press("Add");
        EXPECT_EQ(invalid.text, "Invalid Date");
        EXPECT_EQ(s.Label(155), "5");
    });
    ASSERT_EQ(app->events->GetItemsInContainer(), 5);
    // Anna was at index 0. Modifying her removes that place and appends her, giving Dentist, Rent,
    // Mum, Anna; the event added afterwards follows at index 4. Only the month was typed, so the
    // day is still 20.
    const Event* modified = (*app->events)[3]; // a modified event moves to the end
    EXPECT_EQ(modified->name, std::string("Anna"));
    EXPECT_EQ(modified->Month, 5);
    EXPECT_EQ(modified->Day, 20);
    const Event* added = (*app->events)[4];
    EXPECT_EQ(added->name, std::string("Spring"));
    EXPECT_EQ(added->Month, 3);
    EXPECT_EQ(added->Day, 30);
    EXPECT_EQ(ReadBytes("events.dat"), Encoded());
}

TEST_F(EventSetupTest, CancelInAddOrModifyChangesNothing) {
    const std::string before = ReadBytes("events.dat");
    InSetup([&](SetupView& s) {
        const QStringList lines = s.Lines();
        s.Enter("Add", [](EntryFields& f) {
            TypeOver(f.name, "Never");
            ClickButton(f.name->window(), "Cancel");
        });
        EXPECT_EQ(s.Lines(), lines);
        EXPECT_EQ(s.Label(155), "4");

        s.Select(2);
        s.Enter("Modify", [](EntryFields& f) {
            EXPECT_EQ(f.name->text(), "Anna");
            TypeOver(f.name, "Changed");
            // The recurrence is changed as well as the name, to show that Cancel drops the state
            // of the buttons too: the event must still be yearly at the end.
            Click(f.monthly);
            ClickButton(f.name->window(), "Cancel");
        });
        EXPECT_EQ(s.Lines(), lines);
        EXPECT_EQ(s.Selected(), 2);
    });
    EXPECT_EQ(ReadBytes("events.dat"), before);
    EXPECT_EQ(app->events->GetItemsInContainer(), 4);
    // Still at index 0. A modify that went through would have moved her to the end of the list.
    EXPECT_STREQ((*app->events)[0]->name, "Anna");
    EXPECT_EQ((*app->events)[0]->yearly, 1);
}

TEST_F(EventSetupTest, ModifyAndADoubleClickMoveTheEventToTheEndOfTheFile) {
    for (bool double_click : {false, true}) {
        SCOPED_TRACE(double_click ? "double-click" : "Modify");
        InSetup([&](SetupView& s) {
            // The second pass looks for the name the first pass gave, so the order of the two
            // matters: Dentist becomes "Dentist 2" by the button, and that becomes "Eve" by the
            // double click.
            const int row =
                static_cast<int>(s.Names().indexOf(double_click ? "Dentist 2" : "Dentist"));
            ASSERT_GE(row, 0);
            s.Select(row);
            const auto act = Typed("12", "24", "1995", double_click ? "Eve" : "Dentist 2");
            if (double_click) {
                // Enter is of no use here because no button is pressed. The answer is queued by
                // hand before the mouse events that open the entry dialog.
                AnswerNextModal([act](QWidget* entry) {
                    EntryFields f(entry);
                    act(f);
                });
                // As a mouse sends it: a click, then the double click.
                const QPoint at = s.list->visualRect(Row(s.list, row)).center();
                QTest::mouseClick(s.list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(s.list->viewport(), Qt::LeftButton, {}, at);
            } else {
                s.Enter("Modify", act);
            }
            const QString name = double_click ? "Eve" : "Dentist 2";
            EXPECT_EQ(s.Names().value(s.Selected()), name);
            EXPECT_EQ(s.Names().size(), 4);
            EXPECT_EQ(s.Label(155), "4");
            EXPECT_EQ(s.Lines().value(s.Selected()).left(10), "12/24/1995");
        });
        const Event* last = (*app->events)[3];
        EXPECT_STREQ(last->name, double_click ? "Eve" : "Dentist 2");
        EXPECT_EQ(ReadBytes("events.dat"), Encoded());
        EXPECT_EQ(ReadBytes("events.dat").size(), 4u * 112);
    }
}

// The first line is selected as the setup opens: Modify and Delete act on it at once.
TEST_F(EventSetupTest, ModifyAndDeleteActOnTheFirstLineAsTheSetupOpens) {
    InSetup([&](SetupView& s) {
        EXPECT_EQ(s.Selected(), 0);
        // The view must show the row as selected, not merely have it as its current row.
        EXPECT_TRUE(s.list->selectionModel()->isRowSelected(0, QModelIndex()));
        QString modified;
        s.Enter("Modify", [&](EntryFields& f) {
            modified = f.name->text();
            ClickButton(f.name->window(), "Cancel");
        });
        EXPECT_EQ(modified, "Dentist");
        MessageBoxSeen ask;
        AnswerNextMessageBox(IDNO, &ask);
        s.Press("Delete");
        EXPECT_EQ(ask.text, "Delete Event?");
    });
    EXPECT_EQ(ReadBytes("events.dat").size(), 4u * 112);
}

TEST_F(EventSetupTest, DeleteAsksAndSelectsTheLineThatMovesUp) {
    InSetup([&](SetupView& s) {
        s.Select(1); // Mum
        MessageBoxSeen ask;
        AnswerNextMessageBox(IDNO, &ask);
        s.Press("Delete");
        EXPECT_EQ(ask.text, "Delete Event?");
        EXPECT_EQ(ask.caption, "Delete Event");
        EXPECT_EQ(ask.answers, (std::vector<int>{IDYES, IDNO}));
        EXPECT_FALSE(ask.has_icon);
        EXPECT_EQ(s.Names().size(), 4);

        AnswerNextMessageBox(IDYES);
        s.Press("Delete");
        EXPECT_EQ(s.Names(), QStringList({"Dentist", "Anna", "Rent"}));
        // The index stays and the event under it changes: with Mum gone from row 1, Anna moves up
        // into it. Deleting row 2 of the three that remain leaves no row 2, which is why the
        // selection below becomes -1.
        EXPECT_EQ(s.Selected(), 1);
        EXPECT_EQ(s.Names().value(s.Selected()), "Anna");
        EXPECT_EQ(s.Label(155), "3");
        EXPECT_EQ(ReadBytes("events.dat"), Encoded());

        // The last line: nothing is selected after it.
        s.Select(2);
        AnswerNextMessageBox(IDYES);
        s.Press("Delete");
        EXPECT_EQ(s.Names(), QStringList({"Dentist", "Anna"}));
        EXPECT_EQ(s.Selected(), -1);

        // Without a selection Modify and Delete only say so.
        for (const char* button : {"Modify", "Delete"}) {
            MessageBoxSeen seen;
            AnswerNextMessageBox(IDOK, &seen);
            s.Press(button);
            EXPECT_EQ(seen.text, "No Event Selected");
            EXPECT_EQ(seen.caption, "Error");
        }
    });
    EXPECT_EQ(ReadBytes("events.dat").size(), 2u * 112);
}

TEST_F(EventSetupTest, DeleteOldPurgesOnlyWhenConfirmedAndOnlyWritesWhenSomethingWent) {
    InSetup([&](SetupView& s) {
        MessageBoxSeen warning;
        AnswerNextMessageBox(IDCANCEL, &warning);
        s.Press("Delete Old");
        EXPECT_EQ(warning.text, "Quillane is about to delete all Old Events, Continue?");
        EXPECT_EQ(warning.caption, "Warning");
        EXPECT_EQ(warning.answers, (std::vector<int>{IDOK, IDCANCEL}));
        EXPECT_EQ(s.Names().size(), 4);

        AnswerNextMessageBox(IDOK);
        s.Press("Delete Old");
        EXPECT_EQ(s.Names(), QStringList({"Mum", "Anna", "Rent"}));
        EXPECT_EQ(s.Label(155), "3");
        EXPECT_EQ(ReadBytes("events.dat"), Encoded());

        // Nothing old is left: no refill (the selection stays) and no write.
        s.Select(1);
        // With the file removed, any write would bring it back, so its absence after the command
        // shows that nothing was written. The question is still asked, although there is nothing
        // to delete.
        fs::remove("events.dat");
        AnswerNextMessageBox(IDOK);
        s.Press("Delete Old");
        EXPECT_FALSE(fs::exists("events.dat"));
        EXPECT_EQ(s.Selected(), 1);
        EXPECT_EQ(s.Label(155), "3");
    });
}

TEST_F(EventSetupTest, AFailedWriteIsToldAndTheChangeIsKeptForTheNextWrite) {
    fs::remove("events.dat");
    fs::create_directory("events.dat"); // the new file cannot replace a directory
    InSetup([&](SetupView& s) {
        MessageBoxSeen error;
        // Enter cannot be used for this Add: it presses the button right after queueing the
        // entry's answer, and the answer to the error message has to be queued in between.
        AnswerNextModal([](QWidget* entry) {
            EntryFields f(entry);
            Typed("4", "1", "1995", "Kept")(f);
        });
        AnswerNextMessageBox(IDOK, &error);
        s.Press("Add");
        // The reason, not a full disk.
        EXPECT_EQ(error.text, "Problem writing to file : events.dat  Is a directory.");
        EXPECT_EQ(error.caption, "Error");
        EXPECT_EQ(error.answers, std::vector<int>{IDOK});
        EXPECT_FALSE(error.has_icon);
        EXPECT_TRUE(s.Names().contains("Kept"));
        EXPECT_EQ(s.Label(155), "5");

        // The directory is empty, so remove can take it away and the name is free again. The next
        // Add writes the whole list, with "Kept" in it: 4 + 2 = 6 records.
        fs::remove("events.dat");
        s.Enter("Add", Typed("4", "2", "1995", "Next"));
    });
    EXPECT_EQ(ReadBytes("events.dat"), Encoded());
    EXPECT_EQ(ReadBytes("events.dat").size(), 6u * 112);
}

TEST_F(EventSetupTest, TheReminderListFollowsHoweverTheSetupIsClosed) {
    const auto close_by = std::vector<std::function<void(QWidget*)>>{
        [](QWidget* w) { ClickButton(w, "Exit"); },
        [](QWidget* w) { QTest::keyClick(w->findChild<QListView*>("id9"), Qt::Key_Escape); },
        [](QWidget* w) { QTest::keyClick(w->findChild<QListView*>("id9"), Qt::Key_Return); },
        [](QWidget* w) { w->close(); },
    };
    // Each pass adds an event on another day, 16 to 19 March, and names it after that day. An
    // event left by an earlier pass therefore cannot make the check of a later one succeed.
    int day = 16;
    for (const auto& close : close_by) {
        const QString name = "Due " + QString::number(day);
        InSetup([&](SetupView& s) {
            s.Enter("Add", Typed("3", QString::number(day), "1995", name));
            close(s.w);
            // Waits for the window to be hidden, so that InSetup finds it closed and does not
            // press Exit on top of the way being tested.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !s.w->isVisible(); }));
        });
        EXPECT_TRUE(ReminderLines().join("\n").contains(name)) << name.toStdString();
        ++day;
    }
}

// The entry dialog's Disabled box and notice days share their ids with the reminder window's
// Show Upcoming and Show All: ticking or typing there must not recompute the events behind
// the modal dialogs, which would store a new monthly event with its next month and year.
TEST_F(EventSetupTest, EntryControlsDoNotRunTheReminderWindowsCommands) {
    const std::string before = ReminderLines().join("\n").toStdString();
    InSetup([&](SetupView& s) {
        s.Enter("Add", Typed("3", "17", "1995", "Gym", &EntryFields::monthly));
        s.Enter("Add", [&](EntryFields& f) {
            // Ticks the box, types in the notice days and then moves the focus away, so that the
            // clicked, changed and focus-lost signals of these controls are all sent while the
            // reminder window is behind them.
            Click(f.disabled);
            f.days->setFocus();
            TypeOver(f.days, "3");
            TypeOver(f.name, "Off");
            f.name->setFocus();
            ClickButton(f.name->window(), "OK");
        });
        EXPECT_EQ(s.Label(155), "6");
        EXPECT_EQ(ReminderLines().join("\n").toStdString(), before)
            << "refilled while the setup was open";
    });
    const std::string bytes = ReadBytes("events.dat");
    ASSERT_EQ(bytes.size(), 6u * 112);
    // The monthly event: month 0, day 17, year 0, 5 days, then the disabled one (14 days
    // typed over with 3).
    EXPECT_EQ(bytes.substr(4 * 112, 8), std::string("\x00\x00\x11\x00\x00\x00\x05\x00", 8));
    // The name starts at offset 8 of the record, after four two-byte numbers. The notice days are
    // the last of these, at offset 6, which is where the 3 is looked for in the sixth record.
    EXPECT_EQ(bytes.substr(4 * 112 + 8, 4), std::string("Gym\0", 4));
    EXPECT_EQ(bytes.substr(5 * 112 + 6, 2), std::string("\x03\x00", 2));
    EXPECT_EQ(bytes.substr(5 * 112 + 8, 4), std::string("Off\0", 4));
    EXPECT_EQ(bytes.substr(5 * 112 + 44, 2), std::string("\x01\x00", 2)); // disabled
    // Refilled once the setup closed: the monthly event is due in two days.
    EXPECT_TRUE(ReminderLines().join("\n").contains("Gym"));
}

// A hundred random commands: after each, every event knows its own line, so the next
// command acts on the event whose line the user picked.
TEST_F(EventSetupTest, EveryLineStaysWithItsEventThroughAHundredCommands) {
    InSetup([&](SetupView& s) {
        // A fixed seed, and a generator whose sequence the C++ standard lays down, so a failure at
        // some step comes back at the same step.
        std::mt19937 random(11);
        // Few names, one of them twice and one differing only in case, with few days and months,
        // make equal and nearly equal lines common. An event found by its text and not by its line
        // would soon be the wrong one.
        const char* names[] = {"Anna", "anna", "Bob", "Cleo", "Anna"};
        TMainDlg* d = s.dialog;
        for (int step = 0; step < 100; ++step) {
            const int count = d->MainListBox->GetCount();
            // An empty list can only be added to, as Modify and Delete need a line to select.
            const int op = count == 0 ? 0 : static_cast<int>(random() % 3);
            const QString month = QString::number(1 + random() % 3);
            const QString day = QString::number(1 + random() % 4);
            const QString name = names[random() % 5];
            const auto recurrence = std::vector<QAbstractButton * EntryFields::*>{
                &EntryFields::once, &EntryFields::monthly, &EntryFields::yearly}[random() % 3];
            if (op == 0) {
                s.Enter("Add", Typed(month, day, "1995", name, recurrence));
            } else {
                s.Select(static_cast<int>(random() % static_cast<unsigned>(count)));
                if (op == 1) {
                    s.Enter("Modify", Typed(month, day, "1995", name, recurrence));
                } else {
                    AnswerNextMessageBox(IDYES);
                    s.Press("Delete");
                }
            }
            ASSERT_EQ(d->MainListBox->GetCount(), d->events->GetItemsInContainer());
            std::set<int> lines;
            char line[Event::kSetupLineSize];
            for (const auto& e : *d->events) {
                ASSERT_EQ(e->matches_listbox, 0) << "step " << step;
                // insert fails when two events claim the same line. Together with the equal counts
                // above and the text comparison below, this ties each event to a line of its own.
                ASSERT_TRUE(lines.insert(e->list_item).second) << "step " << step;
                // The line is built afresh from the event and compared with the one in the list,
                // so a line not renewed after a Modify is noticed even if its number is right.
                const std::size_t n =
                    e->MakeSetupLine(line, sizeof line, d->ConfigData->sortby, TDate());
                ASSERT_EQ(d->MainListBox->GetString(e->list_item), std::string_view(line, n))
                    << "step " << step;
            }
            ASSERT_EQ(ReadBytes("events.dat"), Encoded()) << "step " << step;
        }
    });
}

TEST_F(EventSetupTest, ALargeTotalShowsEveryDigit) {
    Events many;
    // Days run from 1 to 28 only, so every date exists whichever month it falls in.
    for (int i = 0; i < 12345; ++i)
        many.Add(MakeEvent(R::kYearly, 1 + i % 28, 1 + i % 12, 1990, 14, "Someone", "Birthday"));
    ASSERT_EQ(EventsFile("events.dat").WriteFile(&many), 1);
    // The program started by SetUp has already loaded the four events. It is ended and started
    // again so that it reads the new file.
    app.reset();
    Start();
    InSetup([&](SetupView& s) {
        auto* total = s.w->findChild<QLabel*>("id155");
        EXPECT_EQ(total->text(), "12345");
        // The text can be complete and still be cut off on the screen, so the label must also be
        // at least as wide as it asks to be.
        EXPECT_GE(total->width(), total->sizeHint().width());
        EXPECT_EQ(s.list->model()->rowCount(), 12345);
    });
}

TEST_F(EventSetupTest, ScreenshotsInLightAndDark) {
    InLightAndDark([&](const char* look, const QPalette&, const QString& out) {
        InSetup([&](SetupView& s) {
            // A selected row puts the selection's colours in the picture. The picture is only
            // saved, not compared with another; the test fails if it cannot be written.
            s.Select(2);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(s.w));
            EXPECT_TRUE(s.w->grab().save(out + "/event-setup-" + QString::fromUtf8(look) + ".png"));
        });
    });
}

// Started without events.dat: the Events command says so once, then opens the setup.
TEST(EventSetupNotFound, TheMissingFileIsToldOnceThenTheFirstAddCreatesIt) {
    // Made without the fixture, whose SetUp would write an events.dat. The locals are destroyed in
    // reverse order, so the program goes first, while its directory and the fixed date still
    // stand.
    TempDir dir;
    WorkingDir cwd{dir.path()};
    FixedToday today{15, 3, 1995};
    auto app = std::make_unique<TquillaneApp>();
    ASSERT_TRUE(StartProgram(*app));
    QWidget* window = app->mainwin->Widget();

    MessageBoxSeen seen;
    AnswerNextMessageBox(IDOK, &seen);
    AnswerNextModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Quillane - Event Setup");
        EXPECT_EQ(w->findChild<QLabel*>("id155")->text(), "0");
        // Queued from inside the setup's answer, because the entry dialog opens only when Add is
        // pressed two steps further on, while the setup is still open.
        AnswerNextModal([](QWidget* entry) {
            EntryFields f(entry);
            Typed("3", "20", "1995", "First")(f);
        });
        ClickButton(w, "Add");
        ClickButton(w, "Exit");
    });
    ASSERT_TRUE(ClickButton(window, "Events"));
    EXPECT_EQ(seen.text, "file : events.dat not found, creating new file.  Be sure Working "
                         "Directory is set as Quillane install directory");
    EXPECT_EQ(seen.caption, "Events");
    EXPECT_EQ(seen.answers, std::vector<int>{IDOK});
    EXPECT_EQ(ReadBytes("events.dat").size(), 112u);

    // The second time the setup opens directly (the menu command does the same).
    bool opened = false;
    // Only one answer is queued this time. If the message about the missing file came again it
    // would take this answer, and the title would not match.
    AnswerNextModal([&](QWidget* w) {
        opened = w->windowTitle() == "Quillane - Event Setup";
        ClickButton(w, "Exit");
    });
    app->mainwin->Command(104);
    EXPECT_TRUE(opened);
    EXPECT_EQ(PendingModalAnswers(), 0);
    // Answers left over would otherwise go to the windows of the next test.
    ClearModalAnswers();
}

// Started on the empty events.dat that a first start's data directory gets: no events, and
// the Events command opens the setup without a word of a missing file.
TEST(EventSetupFirstStart, AnEmptyEventsFileOpensTheSetupWithoutAMessage) {
    TempDir dir;
    WorkingDir cwd{dir.path()};
    FixedToday today{15, 3, 1995};
    WriteBytes("events.dat", "");
    auto app = std::make_unique<TquillaneApp>();
    ASSERT_TRUE(StartProgram(*app));

    QString first, total;
    // Works for either window that may come first. The setup is left by Exit; a message box has no
    // such button and gets OK, after which the second answer closes the setup.
    AnswerNextModal([&](QWidget* w) {
        first = w->windowTitle();
        if (QLabel* count = w->findChild<QLabel*>("id155"))
            total = count->text();
        if (!ClickButton(w, "Exit"))
            ClickButton(w, "OK"); // a message box: let the setup come, and close it below
    });
    AnswerNextModal([](QWidget* w) { ClickButton(w, "Exit"); });
    ASSERT_TRUE(ClickButton(app->mainwin->Widget(), "Events"));
    EXPECT_EQ(first.toStdString(), "Quillane - Event Setup");
    EXPECT_EQ(total.toStdString(), "0");
    // One answer left over means that just one window was opened, the setup itself.
    EXPECT_EQ(PendingModalAnswers(), 1); // the second answer was not needed
    ClearModalAnswers();
    // Opening the setup and leaving it again writes no events: the file is still empty.
    EXPECT_EQ(ReadBytes("events.dat"), "");
}

// Started with an events.dat that is there but cannot be read: the Events command says so,
// not that a file is being created, and every save says why it did not happen. The name
// stays what it was.
TEST(EventSetupNotFound, AFileThatCannotBeReadIsToldAndLeftAsItIs) {
    // Each kind gets a directory and a program of its own, so that neither the notice already
    // given nor the event kept in memory carries over to the next kind.
    for (const SpecialFile kind : kSpecialFiles) {
        SCOPED_TRACE(NameOf(kind));
        TempDir dir;
        WorkingDir cwd{dir.path()};
        FixedToday today{15, 3, 1995};
        MakeSpecialFile(kind, "events.dat");
        auto app = std::make_unique<TquillaneApp>();
        ASSERT_TRUE(StartProgram(*app));

        MessageBoxSeen told, error;
        AnswerNextMessageBox(IDOK, &told);
        AnswerNextModal([&](QWidget* w) {
            AnswerNextModal([](QWidget* entry) {
                EntryFields f(entry);
                Typed("3", "20", "1995", "First")(f);
            });
            // The entry's answer comes first and the error's second, as OK in the entry dialog is
            // what starts the save that is refused.
            AnswerNextMessageBox(IDOK, &error);
            ClickButton(w, "Add");
            EXPECT_EQ(w->findChild<QLabel*>("id155")->text(), "1"); // kept in memory
            ClickButton(w, "Exit");
        });
        ASSERT_TRUE(ClickButton(app->mainwin->Widget(), "Events"));
        EXPECT_EQ(told.text, "File : events.dat exists but cannot be read, so it will not be "
                             "changed.  Events added now are kept only until Quillane ends.");
        EXPECT_EQ(told.caption, "Events");
        EXPECT_EQ(told.answers, std::vector<int>{IDOK});
        EXPECT_EQ(error.text, "Problem writing to file : events.dat  It exists but could not "
                              "be read, so it is left as it was.");
        EXPECT_EQ(error.caption, "Error");
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearModalAnswers();
        // The name must still be the same kind of special file, which shows that the refused save
        // did not put an ordinary file in its place.
        EXPECT_TRUE(IsSpecialFile(kind, "events.dat"));
        app.reset();
    }
}

// A full disk keeps the old words; any other reason is named, for each data file.
TEST(WriteFailure, AFullDiskIsToldAsBeforeAndOtherReasonsByName) {
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOSPC, "Problem writing to file : events.dat  Disk may be full."},
        {EDQUOT, "Problem writing to file : events.dat  Disk may be full."},
        {0, "Problem writing to file : events.dat  Disk may be full."},
        {EROFS, "Problem writing to file : events.dat  Read-only file system."},
        {EACCES, "Problem writing to file : events.dat  Permission denied."},
        {EPERM, "Problem writing to file : events.dat  Operation not permitted."},
    };
    for (const auto& c : cases) {
        EventsFile file("events.dat");
        // The error is set by hand, so no disk has to fail. An error of 0, where no reason is
        // known, gives the same words as ENOSPC and EDQUOT.
        file.write_error = c.error;
        EXPECT_EQ(WriteFailureText("events.dat", file), c.text) << c.error;
    }
    const struct {
        DataFileProblem problem;
        bool refused;
        const char* text;
    } problems[] = {
        {DataFileProblem::kUnreadable, true,
         "Problem writing to file : quillane.ini  It exists but could not be read, so it is "
         "left as it was."},
        {DataFileProblem::kTooLarge, true,
         "Problem writing to file : quillane.ini  It is larger than any file Quillane writes, "
         "so it is left as it was."},
        {DataFileProblem::kLinkRefused, true,
         "Problem writing to file : quillane.ini  It is a symbolic link that another user could "
         "have made, so it is left as it was."},
        {DataFileProblem::kSaveCutShort, false,
         "Problem writing to file : quillane.ini  It was being saved when that save was cut "
         "short, and the save cannot be finished now, so it is left as it was."},
        {DataFileProblem::kKeepsChanging, false,
         "Problem writing to file : quillane.ini  It was replaced by another program at every "
         "attempt to save it, so it is left as it was. Please try again."},
    };
    for (const auto& p : problems) {
        ConfigDataStruct config;
        config.problem = p.problem;
        config.write_refused = p.refused;
        // An errno is set beside the problem to show which of the two wins: the expected texts
        // name the problem and say nothing of an input/output error, whether or not the write was
        // refused.
        config.write_error = EIO;
        EXPECT_EQ(WriteFailureText("quillane.ini", config), p.text);
    }
}

} // namespace
