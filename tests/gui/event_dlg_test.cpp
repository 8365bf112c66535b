// The event entry dialog driven as a user drives it: typing, the recurrence buttons, the type
// combo, OK and Cancel, and what reaches the event's transfer buffer.

#include "dialogs/event_dlg.h"
#include "events/event.h"
#include "gui/dark_palette.h"
#include "gui/entry_fields.h"
#include "gui/modal_answerer.h"
#include "gui/window_rect.h"
#include "test_support.h"
#include "window/dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using R = Event::Recurrence;

using Fields = EntryFields;

class EventDlgTest : public testing::Test {
protected:
    void SetUp() override {
        for (const auto& type : Type_Names)
            buffer.type_combo.AddString(type);
        ASSERT_TRUE(parent.Create());
        parent.Widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.Widget()));
        parent.MoveTo(77, 41);
    }
    void TearDown() override {
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearModalAnswers();
    }

    // An event as the setup dialog hands it over, its buffer filled by the dialog.
    std::unique_ptr<Event> Stored(R kind, unsigned day, unsigned month, unsigned year,
                                  const char* type = "Birthday") {
        auto event = MakeEvent(kind, day, month, year, 3, "Anna", type);
        event->edata = &buffer;
        return event;
    }

    // Runs the dialog once, acting inside it; returns how it ended.
    int Run(TEventDlg& dialog, std::function<void(Fields&)> act) {
        AnswerNextModal([act](QWidget* w) {
            Fields f(w);
            act(f);
        });
        return dialog.Execute();
    }

    FixedToday today{7, 5, 1995};
    TDialog parent{nullptr, "MAINDIALOG"};
    TEventTransfer buffer;
};

TEST_F(EventDlgTest, ANewEventOpensWithTheDefaultsCentredAndOkCopiesWhatWasTyped) {
    Event event(&buffer);
    TEventDlg dialog(&parent, "EVENT_DIALOG", &event);
    TDialog::Rect inside{};
    EXPECT_EQ(Run(dialog,
                  [&](Fields& f) {
                      inside = dialog.WindowRect();
                      EXPECT_EQ(f.month->text(), "5");
                      EXPECT_EQ(f.day->text(), "7");
                      EXPECT_EQ(f.year->text(), "1995");
                      EXPECT_EQ(f.days->text(), "14");
                      EXPECT_EQ(f.name->text(), "");
                      EXPECT_EQ(f.combo->currentText(), "Birthday");
                      EXPECT_TRUE(f.yearly->isChecked());
                      EXPECT_FALSE(f.once->isChecked() || f.monthly->isChecked());
                      EXPECT_FALSE(f.disabled->isChecked());
                      EXPECT_FALSE(f.month->isReadOnly() || f.year->isReadOnly());

                      TypeOver(f.day, "12");
                      TypeOver(f.days, "3");
                      QTest::keyClicks(f.name, "Anna");
                      Click(f.disabled);
                      Click(f.once);
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    // In the dialog font, the entry dialog is 391 x 197 and the parent 510 x 270: 77 + 119 / 2
    // and 41 + 73 / 2, the odd halves dropped.
    const TDialog::Rect p = parent.WindowRect();
    EXPECT_EQ(Rectangle(p), Rectangle({77, 41, 510, 270}));
    EXPECT_EQ(Rectangle(inside), Rectangle({136, 77, 391, 197}));

    EXPECT_STREQ(buffer.month_edit, "5");
    EXPECT_STREQ(buffer.day_edit, "12");
    EXPECT_STREQ(buffer.year_edit, "1995");
    EXPECT_STREQ(buffer.days_edit, "3");
    EXPECT_STREQ(buffer.name_edit, "Anna");
    EXPECT_EQ(buffer.type_combo.GetSelection(), "Birthday");
    EXPECT_EQ(buffer.check_disable, 1);
    EXPECT_EQ(buffer.radio_once, 1);
    EXPECT_EQ(buffer.radio_monthly, 0);
    EXPECT_EQ(buffer.radio_yearly, 0);
    EXPECT_EQ(event.once, 0); // the caller copies the buffer into the event, not the dialog
}

TEST_F(EventDlgTest, CancelCopiesNothingBack) {
    auto event = Stored(R::kYearly, 20, 3, 1960);
    TEventDlg dialog(&parent, "EVENT_DIALOG", event.get());
    const TEventTransfer before = buffer;
    EXPECT_EQ(Run(dialog,
                  [](Fields& f) {
                      TypeOver(f.name, "Bert");
                      TypeOver(f.month, "4");
                      Click(f.monthly);
                      Click(f.disabled);
                      f.combo->setCurrentIndex(1);
                      ClickButton(f.name->window(), "Cancel");
                  }),
              IDCANCEL);
    EXPECT_EQ(0, std::memcmp(buffer.month_edit, before.month_edit, sizeof buffer.month_edit));
    EXPECT_EQ(0, std::memcmp(buffer.year_edit, before.year_edit, sizeof buffer.year_edit));
    EXPECT_EQ(0, std::memcmp(buffer.days_edit, before.days_edit, sizeof buffer.days_edit));
    EXPECT_EQ(0, std::memcmp(buffer.name_edit, before.name_edit, sizeof buffer.name_edit));
    EXPECT_EQ(buffer.type_combo.GetSelection(), "Birthday");
    EXPECT_EQ(buffer.type_combo.GetSelIndex(), 0);
    EXPECT_EQ(buffer.check_disable, 0);
    EXPECT_EQ(buffer.radio_monthly, 0);
    EXPECT_EQ(buffer.radio_yearly, 1);
}

// Monthly hides month and year behind read-only placeholders; leaving it gives back what
// was there, with 14 notice days; between One Time and Yearly nothing else changes. A second
// click on Monthly must not keep the placeholders in place of the user's month and year.
TEST_F(EventDlgTest, MonthlyHidesMonthAndYearAndLeavingItRestoresThem) {
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "Monthly clicked twice" : "Monthly clicked once");
        Event event(&buffer);
        TEventDlg dialog(&parent, "EVENT_DIALOG", &event);
        EXPECT_EQ(Run(dialog,
                      [&](Fields& f) {
                          TypeOver(f.month, "11");
                          TypeOver(f.year, "2001");
                          TypeOver(f.days, "9");
                          Click(f.once);
                          EXPECT_EQ(f.month->text(), "11");
                          EXPECT_EQ(f.year->text(), "2001");
                          EXPECT_EQ(f.days->text(), "9");

                          Click(f.monthly);
                          if (twice)
                              Click(f.monthly);
                          EXPECT_TRUE(f.monthly->isChecked());
                          EXPECT_EQ(f.month->text(), "xx");
                          EXPECT_EQ(f.year->text(), "xxxx");
                          EXPECT_TRUE(f.month->isReadOnly());
                          EXPECT_TRUE(f.year->isReadOnly());
                          EXPECT_EQ(f.days->text(), "5");
                          QTest::keyClicks(f.month, "3"); // read-only: nothing changes
                          EXPECT_EQ(f.month->text(), "xx");

                          Click(f.yearly);
                          EXPECT_EQ(f.month->text(), "11");
                          EXPECT_EQ(f.year->text(), "2001");
                          EXPECT_FALSE(f.month->isReadOnly() || f.year->isReadOnly());
                          EXPECT_EQ(f.days->text(), "14");
                          TypeOver(f.days, "8");
                          Click(f.once);
                          EXPECT_EQ(f.days->text(), "8");
                          ClickButton(f.name->window(), "OK");
                      }),
                  IDOK);
        EXPECT_STREQ(buffer.month_edit, "11");
        EXPECT_STREQ(buffer.year_edit, "2001");
        EXPECT_STREQ(buffer.days_edit, "8");
        EXPECT_EQ(buffer.radio_once, 1);
        EXPECT_EQ(dialog.last_notify_type, 1);
    }
}

// A monthly event opens behind the placeholders, read-only; leaving Monthly restores today's
// month and the current year right-aligned to four places, also after a second click on
// Monthly, and OK stores the placeholders of a monthly event as they are.
TEST_F(EventDlgTest, AMonthlyEventOpensReadOnlyAndLeavesToTodaysMonthAndYear) {
    struct Case {
        unsigned year;
        const char* year_text;
        bool click_monthly_first;
    };
    for (const Case& c : {Case{1995, "1995", false}, Case{995, " 995", true}}) {
        SCOPED_TRACE(c.year_text);
        FixedToday now{7, 5, c.year};
        auto event = Stored(R::kMonthly, 29, 0, 0, "Bill");
        TEventDlg dialog(&parent, "EVENT_DIALOG", event.get());
        EXPECT_EQ(dialog.last_notify_type, 2);
        EXPECT_EQ(Run(dialog,
                      [&](Fields& f) {
                          EXPECT_TRUE(f.monthly->isChecked());
                          EXPECT_EQ(f.month->text(), "xx");
                          EXPECT_EQ(f.year->text(), "xxxx");
                          EXPECT_TRUE(f.month->isReadOnly());
                          EXPECT_TRUE(f.year->isReadOnly());
                          EXPECT_EQ(f.day->text(), "29");
                          EXPECT_EQ(f.days->text(), "3");
                          if (c.click_monthly_first)
                              Click(f.monthly);
                          Click(f.yearly);
                          EXPECT_EQ(f.month->text(), "5");
                          EXPECT_EQ(f.year->text(), c.year_text);
                          EXPECT_FALSE(f.month->isReadOnly());
                          EXPECT_EQ(f.days->text(), "14");
                          Click(f.monthly);
                          ClickButton(f.name->window(), "OK");
                      }),
                  IDOK);
        EXPECT_STREQ(buffer.month_edit, "xx");
        EXPECT_STREQ(buffer.year_edit, "xxxx");
        EXPECT_STREQ(buffer.days_edit, "5");
        EXPECT_EQ(buffer.radio_monthly, 1);
        EXPECT_EQ(buffer.type_combo.GetSelection(), "Bill");
    }
}

// After the caller refused the date the same dialog runs again on the buffer as the user left
// it: month and year are read-only exactly when the buffer says Monthly, and the month and
// year kept in the first run come back.
TEST_F(EventDlgTest, ARunAfterARefusedDateFollowsTheBuffersRecurrence) {
    auto yearly = Stored(R::kYearly, 20, 3, 1960);
    TEventDlg to_monthly(&parent, "EVENT_DIALOG", yearly.get());
    EXPECT_EQ(Run(to_monthly,
                  [](Fields& f) {
                      Click(f.monthly);
                      TypeOver(f.day, "32");
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    ASSERT_EQ(yearly->CheckDateValid(), 0);
    EXPECT_EQ(Run(to_monthly,
                  [](Fields& f) {
                      EXPECT_TRUE(f.monthly->isChecked());
                      EXPECT_EQ(f.day->text(), "32");
                      EXPECT_TRUE(f.month->isReadOnly());
                      EXPECT_TRUE(f.year->isReadOnly());
                      Click(f.once);
                      EXPECT_EQ(f.month->text(), "3");
                      EXPECT_EQ(f.year->text(), "1960");
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    EXPECT_STREQ(buffer.month_edit, "3");
    EXPECT_STREQ(buffer.year_edit, "1960");
    EXPECT_EQ(yearly->monthly, 0);

    auto monthly = Stored(R::kMonthly, 29, 0, 0);
    TEventDlg from_monthly(&parent, "EVENT_DIALOG", monthly.get());
    EXPECT_EQ(Run(from_monthly,
                  [](Fields& f) {
                      Click(f.once);
                      TypeOver(f.month, "13");
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    ASSERT_EQ(monthly->CheckDateValid(), 0);
    EXPECT_EQ(monthly->monthly, 1); // the stored event still says Monthly
    EXPECT_EQ(Run(from_monthly,
                  [](Fields& f) {
                      EXPECT_TRUE(f.once->isChecked());
                      EXPECT_EQ(f.month->text(), "13");
                      EXPECT_FALSE(f.month->isReadOnly());
                      EXPECT_FALSE(f.year->isReadOnly());
                      TypeOver(f.month, "12");
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    EXPECT_STREQ(buffer.month_edit, "12");
    EXPECT_EQ(monthly->CheckDateValid(), 1);
}

// The field that has the focus as the dialog opens has its whole text selected, as Tab
// selects it: typing replaces it.
TEST_F(EventDlgTest, TheFieldWithTheFocusAsTheDialogOpensIsSelectedWhole) {
    FixedToday december{1, 12, 1995};
    Event event(&buffer);
    TEventDlg dialog(&parent, "EVENT_DIALOG", &event);
    EXPECT_EQ(Run(dialog,
                  [](Fields& f) {
                      EXPECT_EQ(f.month->text(), "12");
                      EXPECT_TRUE(TypeAtFocus(f.month, "3"));
                      EXPECT_EQ(f.month->text(), "3");
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    EXPECT_STREQ(buffer.month_edit, "3");
}

// Each field takes no more than its buffer holds, counted in characters as stored (one byte
// each), whatever is typed or pasted.
// Tab from the type lands on the recurrence the event has, so that an arrow key there moves
// from it (one from One Time would have changed a yearly event), and leaves it for Days Prior;
// Shift+Tab comes back to it.
TEST_F(EventDlgTest, TabEntersTheRecurrenceAtTheEventsOwn) {
    const struct {
        R kind;
        QAbstractButton* Fields::*checked;
    } cases[] = {
        {R::kOnce, &Fields::once}, {R::kMonthly, &Fields::monthly}, {R::kYearly, &Fields::yearly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        auto event = Stored(c.kind, 20, 3, 1960);
        TEventDlg dialog(&parent, "EVENT_DIALOG", event.get());
        std::vector<QWidget*> reached;
        QAbstractButton* expected = nullptr;
        QLineEdit* days = nullptr;
        Run(dialog, [&](Fields& f) {
            expected = f.*c.checked;
            days = f.days;
            ASSERT_TRUE(expected->isChecked());
            f.combo->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return f.combo->hasFocus(); }, 3000));
            for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
                QTest::keyClick(QApplication::focusWidget(), key,
                                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                reached.push_back(QApplication::focusWidget());
            }
            EXPECT_TRUE(expected->isChecked());
            ClickButton(f.name->window(), "Cancel");
        });
        EXPECT_EQ(reached, (std::vector<QWidget*>{expected, days, expected}));
    }
}

TEST_F(EventDlgTest, FieldsTakeAtMostWhatTheirBufferFieldHolds) {
    Event event(&buffer);
    TEventDlg dialog(&parent, "EVENT_DIALOG", &event);
    EXPECT_EQ(Run(dialog,
                  [](Fields& f) {
                      const struct {
                          QLineEdit* edit;
                          int limit;
                      } fields[] = {{f.month, 2}, {f.day, 2},   {f.year, 4},
                                    {f.days, 2},  {f.name, 20}, {f.combo->lineEdit(), 14}};
                      for (const auto& field : fields) {
                          TypeOver(field.edit, QString(30, QChar(0xE9)));
                          EXPECT_EQ(field.edit->text(), QString(field.limit, QChar(0xE9)));
                          field.edit->clear();
                          Paste(field.edit, QString(30, '7'));
                          EXPECT_EQ(field.edit->text(), QString(field.limit, '7'));
                      }
                      TypeOver(f.name, QString(25, QChar(0x20AC))); // the euro, byte 0x80
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    EXPECT_EQ(std::string(buffer.name_edit), std::string(20, '\x80'));
    EXPECT_EQ(buffer.type_combo.GetSelection(), std::string(14, '7'));
}

// What the files cannot hold, and control characters, cannot be typed or pasted into any
// field; what they can hold can.
TEST_F(EventDlgTest, FieldsRefuseCharactersTheFilesCannotHoldAndControls) {
    Event event(&buffer);
    TEventDlg dialog(&parent, "EVENT_DIALOG", &event);
    EXPECT_EQ(Run(dialog,
                  [](Fields& f) {
                      for (QLineEdit* edit :
                           {f.month, f.day, f.year, f.days, f.name, f.combo->lineEdit()}) {
                          SCOPED_TRACE(edit->parentWidget()->objectName().toStdString() + "/" +
                                       edit->objectName().toStdString());
                          edit->clear();
                          Type(edit, QString::fromUtf8("aΩ\t\n\r\x1b"
                                                       "b"));
                          EXPECT_EQ(edit->text(), "ab");
                          edit->clear();
                          for (const char* refused : {"x\ty", "x\ny", "x\r\ny", "Ω", "\x7f"}) {
                              Paste(edit, QString::fromUtf8(refused));
                              EXPECT_EQ(edit->text(), "") << refused;
                          }
                          Paste(edit, QString::fromUtf8("é")); // pasting works at all
                          EXPECT_EQ(edit->text(), QString::fromUtf8("é"));
                      }
                      TypeOver(f.name, QString::fromUtf8("Zoë “Œ”"));
                      Type(f.name, QString::fromUtf8("ЖΩ😀"));
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    EXPECT_STREQ(buffer.name_edit, "Zo\xEB \x93\x8C\x94");
}

TEST_F(EventDlgTest, TheTypeComboOffersTheFiveTypesAndKeepsATypedOne) {
    auto event = Stored(R::kYearly, 20, 3, 1960, "Club");
    TEventDlg dialog(&parent, "EVENT_DIALOG", event.get());
    EXPECT_EQ(Run(dialog,
                  [](Fields& f) {
                      QStringList items;
                      for (int i = 0; i < f.combo->count(); ++i)
                          items << f.combo->itemText(i);
                      EXPECT_EQ(items, QStringList({"Birthday", "Bill", "Aniversary", "Wedding",
                                                    "Meeting"}));
                      EXPECT_EQ(f.combo->currentText(), "Club"); // not one of the five
                      EXPECT_EQ(f.combo->currentIndex(), -1);
                      QWidget* w = f.combo->window();
                      w->activateWindow();
                      EXPECT_TRUE(QTest::qWaitForWindowActive(w));
                      f.combo->setFocus();
                      EXPECT_TRUE(QTest::qWaitFor([&] { return f.combo->hasFocus(); }, 3000));
                      f.combo->lineEdit()->selectAll();
                      QTest::keyClicks(f.combo->lineEdit(), "Wed"); // the start of an entry
                      EXPECT_EQ(f.combo->currentText().toStdString(), "Wed");
                      TypeOver(f.combo->lineEdit(), "Garden parties!");
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    EXPECT_EQ(buffer.type_combo.GetSelection(), "Garden parties");
    EXPECT_EQ(buffer.type_combo.GetSelIndex(), -1);
    ASSERT_EQ(buffer.type_combo.GetStrings().size(), 5u);

    // An entry chosen from the list with the arrow keys.
    EXPECT_EQ(Run(dialog,
                  [](Fields& f) {
                      EXPECT_EQ(f.combo->currentText(), "Garden parties");
                      for (int i = 0; i < 4; ++i) // from no entry to the fourth
                          QTest::keyClick(f.combo, Qt::Key_Down);
                      ClickButton(f.name->window(), "OK");
                  }),
              IDOK);
    EXPECT_EQ(buffer.type_combo.GetSelection(), "Wedding");
    EXPECT_EQ(buffer.type_combo.GetSelIndex(), 3);
}

// A screenshot in a light and a dark palette for anyone to look at; the edits are named for
// screen readers by the labels beside them.
TEST_F(EventDlgTest, ScreenshotsAndEditsNamedByTheirLabels) {
    InLightAndDark([&](const char* look, const QPalette&, const QString& out) {
        auto event = Stored(R::kYearly, 20, 3, 1960);
        TEventDlg dialog(&parent, "EVENT_DIALOG", event.get());
        const std::string file = std::string("event-entry-") + look + ".png";
        EXPECT_EQ(Run(dialog,
                      [&](Fields& f) {
                          QWidget* w = f.name->window();
                          EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
                          EXPECT_TRUE(w->grab().save(out + "/" + QString::fromStdString(file)));
                          QStringList names;
                          for (QWidget* edit : {f.month, f.day, f.year, f.name})
                              names << QAccessible::queryAccessibleInterface(edit)->text(
                                  QAccessible::Name);
                          EXPECT_EQ(names, QStringList({"Month", "Day", "Year", "Name"}));
                          ClickButton(w, "Cancel");
                      }),
                  IDCANCEL);
    });
}

} // namespace
