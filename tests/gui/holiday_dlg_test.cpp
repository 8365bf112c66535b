// The holiday setup, opened from the reminder window's Holidays button or menu command and
// driven as a user drives it; then what holidays.dat holds and what the reminder list shows.

#include "core/crt.h"
#include "core/le_bytes.h"
#include "dialogs/holiday_dlg.h"
#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "gui/dark_palette.h"
#include "gui/entry_fields.h"
#include "gui/ink.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "gui/window_rect.h"
#include "holidays/holidays.h"
#include "shell/quillane.h"
#include "test_support.h"
#include "window/frame_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

constexpr std::size_t kRecord = Holiday::kSize;
constexpr std::size_t kEnabledAt = 41, kNotifyDaysAt = 43;

// The holiday setup as the user sees it, and the dialog object behind it.
struct HolidayView {
    explicit HolidayView(QWidget* window)
        : w(window), dialog(dynamic_cast<THolidayDlg*>(TWindow::FromWidget(window))),
          list(window->findChild<QListView*>("id105")), enabled(EntryFields::Button(window, 103)),
          days(EntryFields::Edit(window, 104)), description(EntryFields::Edit(window, 106)) {}

    bool Complete() const { return dialog && list && enabled && days && description; }
    QStringList Lines() const { return RowTexts(list); }
    int Selected() const { return dialog->holiday_listbox->GetSelIndex(); }
    void Select(int row) const {
        list->setFocus();
        list->setCurrentIndex(Row(list, row));
    }
    void DoubleClick(int row) const {
        list->scrollTo(Row(list, row));
        QApplication::processEvents();
        const QPoint at = list->visualRect(Row(list, row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Makes the dialog the active window, so that the focus can move inside it.
    void Activate() const {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Types text over the days edit, then moves the focus to the list.
    void TypeDays(const QString& text) const {
        days->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return days->hasFocus(); }, 3000));
        TypeOver(days, text);
        list->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !days->hasFocus(); }, 3000));
    }
    void Press(const QString& text) const {
        EXPECT_TRUE(ClickButton(w, text)) << text.toStdString();
    }

    QWidget* w;
    THolidayDlg* dialog;
    QListView* list;
    QAbstractButton* enabled;
    QLineEdit *days, *description;
};

// The program started on Wednesday 15 March 1995 in a data directory of its own, with two
// events and the installed holiday table.
class HolidaySetupTest : public ProgramTest {
protected:
    std::string installed;

    void SetUp() override {
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent", "Bill"));
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
        installed = ReadBytes(QUILLANE_HOLIDAY_TABLE);
    }
    // Starts the program on holidays.dat holding these bytes.
    void Start(const std::string& holidays) {
        WriteBytes("holidays.dat", holidays);
        ProgramTest::Start();
    }
    HolidayClass& Table() const { return *app->H; }
    QStringList ReminderLines() const {
        return RowTexts(Window()->Widget()->findChild<QListView*>("id101"));
    }
    int IndexOf(const char* name) const {
        for (int i = 0; i < Table().num_holidays; ++i)
            if (TextOf(Table().Holidays[i].name) == name)
                return i;
        ADD_FAILURE() << name << " is not in the table";
        return 0;
    }

    // Opens the setup with the Holidays button, acts in it and leaves it with the button
    // leave names (OK or Cancel) unless act closed it.
    void InSetup(std::function<void(HolidayView&)> act, const QString& leave = "Cancel") {
        bool ran = false;
        AnswerNextModal([&](QWidget* w) {
            ran = true;
            HolidayView h(w);
            if (!h.Complete())
                ADD_FAILURE() << "not the holiday setup";
            else
                act(h);
            if (w->isVisible())
                ClickButton(w, leave);
        });
        ASSERT_TRUE(ClickButton(Window()->Widget(), "Holidays"));
        EXPECT_TRUE(ran);
    }
};

TEST_F(HolidaySetupTest, OpensOnEveryHolidayWithTheFirstSelectedAndCentred) {
    Start(installed);
    const int count = Table().num_holidays;
    InSetup([&](HolidayView& h) {
        EXPECT_EQ(h.w->windowTitle(), "Quillane - Holiday Setup");
        const QStringList lines = h.Lines();
        ASSERT_EQ(lines.size(), count);
        EXPECT_EQ(lines.value(0), "New Year's Day\t7\tx");
        EXPECT_EQ(lines.value(1), "Epiphany\t3");
        EXPECT_EQ(lines.value(IndexOf("Thanksgiving (US)")), "Thanksgiving (US)\t14\tx");
        EXPECT_EQ(h.Selected(), 0);
        EXPECT_EQ(h.list->currentIndex().row(), 0);
        EXPECT_TRUE(h.enabled->isChecked());
        EXPECT_EQ(h.days->text(), "7");
        EXPECT_EQ(h.description->text(), "First day of the year; 1 January");
        EXPECT_TRUE(h.description->isReadOnly());
        // The help face reads Help, not the template's placeholder text.
        EXPECT_EQ(EntryFields::Button(h.w, 998)->text().remove('&'), "Help");
        // 52 and 64 quarters of the base unit of 8 pixels.
        ASSERT_EQ(GetDialogBaseUnits() & 0xFFFF, 8) << "the stops below are for 96 dpi";
        EXPECT_EQ(h.dialog->DlgWidthUnits, 2u);
        EXPECT_EQ(h.dialog->holiday_listbox->GetTabStops(), (std::vector<int>{104, 128}));
        // Centred over the reminder window (532 x 280 at 134, 269), though taller than it:
        // 134 + (532 - 312) / 2 and 269 + (280 - 375) / 2, the half of -95 truncated to -47.
        EXPECT_EQ(Rectangle(Window()->WindowRect()), Rectangle({134, 269, 532, 280}));
        EXPECT_EQ(Rectangle(h.dialog->WindowRect()), Rectangle({244, 222, 312, 375}));

        // Another holiday selected shows its own switch, days and description.
        h.Select(IndexOf("Epiphany"));
        EXPECT_FALSE(h.enabled->isChecked());
        EXPECT_EQ(h.days->text(), "3");
        EXPECT_EQ(h.description->text(), "Visit of the Magi; 6 January");
        h.Select(IndexOf("Easter Sunday"));
        EXPECT_TRUE(h.enabled->isChecked());
        EXPECT_EQ(h.days->text(), "14");
        // A description longer than its edit is seen from its start.
        h.Select(IndexOf("Good Friday"));
        EXPECT_EQ(h.description->text(), "Crucifixion of Jesus; Easter Sunday minus 2 days");
        EXPECT_EQ(h.description->cursorPosition(), 0);
    });
}

// The longest description of the installed table is shown whole, in a light and a dark
// palette: the field holds all of its ink (as much as the text drawn on one line wide enough
// for it has), and stays within the dialog, clear of the other controls.
TEST_F(HolidaySetupTest, TheLongestDescriptionIsShownWhole) {
    Start(installed);
    int longest = 0;
    for (int i = 1; i < Table().num_holidays; ++i)
        if (TextOf(Table().Holidays[i].description).size() >
            TextOf(Table().Holidays[longest].description).size())
            longest = i;
    const std::string description(TextOf(Table().Holidays[longest].description));
    ASSERT_GE(description.size(), 45u);
    InLightAndDark([&](const char* look, const QPalette&, const QString& out) {
        SCOPED_TRACE(look);
        InSetup([&](HolidayView& h) {
            h.Select(longest);
            QLineEdit* field = h.description;
            ASSERT_EQ(field->text().toStdString(), description);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(h.w));
            EXPECT_TRUE(h.w->grab().save(out + "/holiday-description-" + look + ".png"));

            const QPalette& p = field->palette();
            const QColor ground = p.color(QPalette::Base), text = p.color(QPalette::Text);
            const Picture shown(field);
            const QSize wide(QFontMetrics(field->font()).horizontalAdvance(field->text()) + 20,
                             field->height());
            QImage one_line(wide * shown.scale, QImage::Format_ARGB32_Premultiplied);
            one_line.setDevicePixelRatio(shown.scale);
            one_line.fill(ground);
            {
                QPainter painter(&one_line);
                painter.setFont(field->font());
                painter.setPen(text);
                painter.drawText(QRect(QPoint(10, 0), wide), Qt::AlignLeft | Qt::AlignVCenter,
                                 field->text());
            }
            const double whole =
                Picture(one_line, shown.scale).InkMass(QRect(QPoint(), wide), ground, text);
            ASSERT_GT(whole, 0);
            EXPECT_NEAR(shown.InkMass(field->rect(), ground, text) / whole, 1.0, 0.06);

            EXPECT_TRUE(h.w->rect().contains(field->geometry()));
            for (QWidget* other : h.w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                const QString name = other->objectName();
                if (other != field && other->isVisible() &&
                    (name.startsWith("id") || name.startsWith("pos"))) {
                    EXPECT_FALSE(other->geometry().intersects(field->geometry()))
                        << name.toStdString();
                }
            }
        });
    });
}

// The Setup menu's Holidays runs the same command as the button.
TEST_F(HolidaySetupTest, TheSetupMenuOpensItToo) {
    Start(installed);
    QMenu* setup = nullptr;
    for (QMenuBar* bar : Window()->Widget()->window()->findChildren<QMenuBar*>())
        for (QAction* a : bar->actions())
            if (a->text().remove('&') == "Setup")
                setup = a->menu();
    ASSERT_NE(setup, nullptr);
    QAction* holidays = nullptr;
    for (QAction* a : setup->actions())
        if (a->text().remove('&') == "Holidays")
            holidays = a;
    ASSERT_NE(holidays, nullptr);
    Window()->Widget()->findChild<QAbstractButton*>()->setFocus();
    emit setup->aboutToShow();
    EXPECT_TRUE(holidays->isEnabled());
    QString title;
    AnswerNextModal([&](QWidget* w) {
        title = w->windowTitle();
        ClickButton(w, "Cancel");
    });
    holidays->trigger();
    EXPECT_EQ(title, "Quillane - Holiday Setup");
}

TEST_F(HolidaySetupTest, DoubleClickAndTheCheckBoxSwitchAHolidayOnAndOff) {
    Start(installed);
    InSetup([&](HolidayView& h) {
        const int epiphany = IndexOf("Epiphany");
        const Holiday& record = Table().Holidays[epiphany];
        h.DoubleClick(epiphany);
        EXPECT_EQ(h.Selected(), epiphany);
        EXPECT_TRUE(h.enabled->isChecked());
        EXPECT_EQ(record.enabled, 1);
        EXPECT_EQ(h.Lines().value(epiphany), "Epiphany\t3\tx");
        EXPECT_EQ(h.list->currentIndex().row(), epiphany);
        h.DoubleClick(epiphany);
        EXPECT_FALSE(h.enabled->isChecked());
        EXPECT_EQ(record.enabled, 0);
        EXPECT_EQ(h.Lines().value(epiphany), "Epiphany\t3");

        Click(h.enabled);
        EXPECT_EQ(record.enabled, 1);
        EXPECT_EQ(h.Lines().value(epiphany), "Epiphany\t3\tx");
        EXPECT_EQ(h.Selected(), epiphany);
        Click(h.enabled);
        EXPECT_EQ(record.enabled, 0);
        EXPECT_EQ(h.Lines().value(epiphany), "Epiphany\t3");
        // The lines around it are untouched.
        EXPECT_EQ(h.Lines().value(epiphany - 1), "New Year's Day\t7\tx");
        EXPECT_EQ(h.Lines().value(epiphany + 1), "Orthodox Christmas\t3");
    });
}

TEST_F(HolidaySetupTest, TypedDaysCountWhenTheFocusMovesAndZeroOrNoNumberRestores) {
    Start(installed);
    InSetup([&](HolidayView& h) {
        h.Activate();
        const int easter = IndexOf("Easter Sunday");
        const Holiday& record = Table().Holidays[easter];
        h.Select(easter);
        const struct {
            const char* typed;
            int days;          // the record's notice days afterwards
            const char* shown; // the edit's text afterwards
        } cases[] = {
            {"14", 14, "14"}, {"21", 21, "21"}, {"0", 21, "21"},   {"", 21, "21"},
            {"x", 21, "21"},  {"-5", -5, "-5"}, {"123", 12, "12"}, // two characters at most
            {"9", 9, "9"},    {" 4", 4, " 4"},  {"00", 4, "4"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            h.TypeDays(c.typed);
            EXPECT_EQ(record.notify_days, c.days);
            EXPECT_EQ(h.days->text(), c.shown);
            EXPECT_EQ(h.Lines().value(easter), "Easter Sunday\t" + QString::number(c.days) + "\tx");
            EXPECT_EQ(h.Selected(), easter);
        }
    });
}

TEST_F(HolidaySetupTest, DaysTypedAndEnterPressedAreSaved) {
    Start(installed);
    const int easter = IndexOf("Easter Sunday");
    InSetup(
        [&](HolidayView& h) {
            h.Activate();
            h.Select(easter);
            h.days->setFocus();
            EXPECT_TRUE(QTest::qWaitFor([&] { return h.days->hasFocus(); }, 3000));
            TypeOver(h.days, "30");
            QTest::keyClick(h.days, Qt::Key_Return);
            EXPECT_FALSE(h.w->isVisible());
        },
        "none");
    EXPECT_EQ(Table().Holidays[easter].notify_days, 30);
    EXPECT_EQ(GetS16(reinterpret_cast<const unsigned char*>(ReadBytes("holidays.dat").data()) +
                     easter * kRecord + kNotifyDaysAt),
              30);
}

TEST_F(HolidaySetupTest, CancelAfterSeveralChangesLeavesTheFileTheTableAndTheListAlone) {
    Start(installed);
    const QStringList lines = ReminderLines();
    const std::string table_before = Table().Encode();
    InSetup([&](HolidayView& h) {
        h.Activate();
        h.DoubleClick(IndexOf("Palm Sunday"));
        h.Select(IndexOf("St. Patrick's Day"));
        Click(h.enabled);
        h.Select(IndexOf("Easter Sunday"));
        h.TypeDays("40");
        EXPECT_NE(Table().Encode(), table_before);
    });
    EXPECT_TRUE(ReadBytes("holidays.dat") == installed);
    EXPECT_EQ(ReminderLines(), lines);
    // The table is the file's again, the results it stores included.
    EXPECT_TRUE(Table().Encode() == installed);
    // The next opening shows it so.
    InSetup([&](HolidayView& h) {
        EXPECT_EQ(h.Lines().value(IndexOf("Palm Sunday")), "Palm Sunday\t3");
        EXPECT_EQ(h.Lines().value(IndexOf("St. Patrick's Day")), "St. Patrick's Day\t7\tx");
        EXPECT_EQ(h.Lines().value(IndexOf("Easter Sunday")), "Easter Sunday\t14\tx");
    });
}

TEST_F(HolidaySetupTest, OkRewritesTheFileAndRefreshesTheList) {
    Start(installed);
    const int palm = IndexOf("Palm Sunday"), patrick = IndexOf("St. Patrick's Day");
    const QString patrick_line =
        "03/17/1995\tFri.\t" + QString("St. Patrick's Day").leftJustified(25) + "\t\tHOLIDAY\t 2";
    const QString palm_line =
        "04/09/1995\tSun.\t" + QString("Palm Sunday").leftJustified(25) + "\t\tHOLIDAY\t25";
    ASSERT_TRUE(ReminderLines().contains(patrick_line));
    ASSERT_FALSE(ReminderLines().contains(palm_line));
    std::string at_ok;
    InSetup(
        [&](HolidayView& h) {
            h.Activate();
            h.DoubleClick(palm);
            h.TypeDays("30");
            h.Select(patrick);
            Click(h.enabled);
            at_ok = Table().Encode();
        },
        "OK");
    const QStringList lines = ReminderLines();
    EXPECT_TRUE(lines.contains(palm_line));
    EXPECT_FALSE(lines.contains(patrick_line));

    // The file is the table as it stood at OK, before the recomputation: the installed records
    // with just the fields the user changed.
    const std::string saved = ReadBytes("holidays.dat");
    EXPECT_TRUE(saved == at_ok);
    ASSERT_EQ(saved.size(), installed.size());
    std::string expected = installed;
    expected[palm * kRecord + kEnabledAt] = 1;
    expected[palm * kRecord + kNotifyDaysAt] = 30;
    expected[patrick * kRecord + kEnabledAt] = 0;
    for (std::size_t r = 0; r < saved.size() / kRecord; ++r)
        EXPECT_EQ(saved.substr(r * kRecord, 113), expected.substr(r * kRecord, 113)) << r;
    const Holiday& shown = Table().Holidays[palm];
    EXPECT_EQ(shown.show_holiday, 1);
    EXPECT_EQ(shown.days_left, 25);
}

// A Cancel reloads the table with the results stored at the last OK, which still show a
// holiday switched off then; the next refill, Delete Old's, works the holidays out again.
TEST_F(HolidaySetupTest, AHolidaySwitchedOffStaysOffAfterCancelAndDeleteOld) {
    Events list;
    list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
    list.Add(MakeEvent(R::kOnce, 2, 2, 1990, 0, "Old meeting", "Meeting"));
    EventsFile file("events.dat");
    ASSERT_EQ(file.WriteFile(&list), 1);
    Start(installed);
    const QString patrick_line =
        "03/17/1995\tFri.\t" + QString("St. Patrick's Day").leftJustified(25) + "\t\tHOLIDAY\t 2";
    const QString date_line = "03/15/1995\tWed.\t-- Current Date --";
    const QString anna_line = "03/20/1960\tMon.\tAnna                \t  35\tBirthday      \t 5";
    const QString old_line = "02/02/1990\tFri.\tOld meeting         \t    \tMeeting       \t-1867";
    // As text, so that a failure shows the lines.
    const auto shown = [&] { return ReminderLines().join("\n").toStdString(); };
    const auto lines = [](const QStringList& l) { return l.join("\n").toStdString(); };
    ASSERT_EQ(shown(), lines({old_line, date_line, patrick_line, anna_line}));

    InSetup(
        [&](HolidayView& h) {
            h.Activate();
            h.Select(IndexOf("St. Patrick's Day"));
            Click(h.enabled);
        },
        "OK");
    EXPECT_EQ(shown(), lines({old_line, date_line, anna_line}));
    InSetup([](HolidayView&) {}, "Cancel");
    EXPECT_EQ(shown(), lines({old_line, date_line, anna_line}));
    // The results as saved at OK, before they were worked out again: still "show".
    const int patrick = IndexOf("St. Patrick's Day");
    ASSERT_EQ(Table().Holidays[patrick].enabled, 0);
    ASSERT_EQ(Table().Holidays[patrick].show_holiday, 1);

    AnswerNextMessageBox(IDOK);
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Delete Old"));
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_EQ(shown(), lines({date_line, anna_line}));
    EXPECT_EQ(Table().Holidays[patrick].show_holiday, 0);
}

TEST_F(HolidaySetupTest, AFailedSaveAfterOkIsToldAndTheChangeStaysInTheList) {
    Start(installed);
    const int palm = IndexOf("Palm Sunday");
    fs::remove("holidays.dat");
    fs::create_directory("holidays.dat"); // the new file cannot replace a directory
    MessageBoxSeen error;
    InSetup(
        [&](HolidayView& h) {
            h.Activate();
            h.DoubleClick(palm);
            h.TypeDays("30");
            AnswerNextMessageBox(IDOK, &error); // after OK, over the reminder window
        },
        "OK");
    EXPECT_EQ(error.text, "Problem writing to file : holidays.dat  Is a directory.");
    EXPECT_EQ(error.caption, "Error");
    EXPECT_EQ(error.answers, std::vector<int>{IDOK});
    EXPECT_FALSE(error.has_icon);
    EXPECT_EQ(Table().Holidays[palm].enabled, 1);
    EXPECT_TRUE(ReminderLines().join("\n").contains("Palm Sunday"));
    EXPECT_TRUE(fs::is_directory("holidays.dat"));
}

// A name stored with trailing blanks: shown without them, saved without them after OK, and
// back as stored after Cancel.
TEST_F(HolidaySetupTest, TrailingBlanksOfANameGoAfterOkAndStayAfterCancel) {
    std::string stored = installed;
    stored.replace(kRecord + 8, 3, "   "); // "Epiphany" and three blanks
    Start(stored);
    const int epiphany = 1;
    ASSERT_STREQ(Table().Holidays[epiphany].name, "Epiphany   ");

    InSetup([&](HolidayView& h) { EXPECT_EQ(h.Lines().value(epiphany), "Epiphany\t3"); });
    EXPECT_STREQ(Table().Holidays[epiphany].name, "Epiphany   ");
    EXPECT_TRUE(ReadBytes("holidays.dat") == stored);

    InSetup([&](HolidayView& h) { EXPECT_EQ(h.Lines().value(epiphany), "Epiphany\t3"); }, "OK");
    EXPECT_STREQ(Table().Holidays[epiphany].name, "Epiphany");
    const std::string saved = ReadBytes("holidays.dat");
    EXPECT_EQ(saved.substr(kRecord, 41), std::string("Epiphany") + std::string(33, '\0'));
    for (std::size_t r = 0; r < saved.size() / kRecord; ++r)
        EXPECT_EQ(saved.substr(r * kRecord, 113), installed.substr(r * kRecord, 113)) << r;
}

// Cancel restores the table as it was when the setup opened, even when holidays.dat can no
// longer be read: the switched-on holidays never vanish.
TEST_F(HolidaySetupTest, CancelKeepsTheTableWhenTheFileCannotBeReadAgain) {
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"removed", [] { fs::remove("holidays.dat"); }},
        {"a directory",
         [] {
             fs::remove("holidays.dat");
             fs::create_directory("holidays.dat");
         }},
        {"emptied", [] { WriteBytes("holidays.dat", ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("holidays.dat");
        Start(installed);
        const std::string opened = Table().Encode();
        const QStringList lines = ReminderLines();
        InSetup([&](HolidayView& h) {
            h.DoubleClick(IndexOf("Palm Sunday"));
            c.spoil();
        });
        EXPECT_EQ(Table().num_holidays, static_cast<int>(installed.size() / kRecord));
        EXPECT_TRUE(Table().Encode() == opened);
        EXPECT_EQ(ReminderLines(), lines);
        // The setup opens again on the same holidays.
        InSetup([&](HolidayView& h) {
            EXPECT_EQ(h.Lines().size(), Table().num_holidays);
            EXPECT_EQ(h.Lines().value(0), "New Year's Day\t7\tx");
        });
        app.reset();
    }
}

// A first holiday with three-digit notice days shows the whole number, which stays as it is
// when the user leaves the edit unchanged.
TEST_F(HolidaySetupTest, AFirstHolidayWithAHundredDaysOrMoreShowsTheWholeNumber) {
    std::string stored = installed;
    stored[kNotifyDaysAt] = 0x6D; // 365
    stored[kNotifyDaysAt + 1] = 0x01;
    Start(stored);
    InSetup(
        [&](HolidayView& h) {
            h.Activate();
            EXPECT_EQ(h.days->text(), "365");
            EXPECT_EQ(h.Lines().value(0), "New Year's Day\t365\tx");
            h.days->setFocus();
            EXPECT_TRUE(QTest::qWaitFor([&] { return h.days->hasFocus(); }, 3000));
            h.list->setFocus();
            EXPECT_EQ(Table().Holidays[0].notify_days, 365);
            h.Select(1);
            h.Select(0);
            EXPECT_EQ(h.days->text(), "365");
        },
        "OK");
    const std::string saved = ReadBytes("holidays.dat");
    for (std::size_t r = 0; r < saved.size() / kRecord; ++r)
        EXPECT_EQ(saved.substr(r * kRecord, 113), stored.substr(r * kRecord, 113)) << r;
}

TEST_F(HolidaySetupTest, ScreenshotsInLightAndDark) {
    Start(installed);
    InLightAndDark([&](const char* look, const QPalette&, const QString& out) {
        InSetup([&](HolidayView& h) {
            h.Select(IndexOf("Good Friday"));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(h.w));
            EXPECT_TRUE(
                h.w->grab().save(out + "/holiday-setup-" + QString::fromUtf8(look) + ".png"));
        });
    });
}

// Started without holidays.dat (or with one too short for a record): the Holidays command
// says so and opens nothing.
TEST(HolidaySetupNotFound, TheCommandTellsTheFileIsMissingAndOpensNothing) {
    for (const char* content : {static_cast<const char*>(nullptr), "short"}) {
        SCOPED_TRACE(content ? content : "none");
        TempDir dir;
        WorkingDir cwd{dir.path()};
        FixedToday today{15, 3, 1995};
        if (content)
            WriteBytes("holidays.dat", content);
        auto app = std::make_unique<TquillaneApp>();
        ASSERT_TRUE(StartProgram(*app));
        const QStringList lines = RowTexts(app->mainwin->Widget()->findChild<QListView*>("id101"));

        MessageBoxSeen seen;
        AnswerNextMessageBox(IDOK, &seen);
        ASSERT_TRUE(ClickButton(app->mainwin->Widget(), "Holidays"));
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, "File : holidays.dat not found. (Be sure Working Directory is set "
                             "as Quillane install directory)");
        EXPECT_EQ(seen.caption, "Holidays");
        EXPECT_EQ(seen.answers, std::vector<int>{IDOK});
        EXPECT_FALSE(seen.has_icon);
        EXPECT_EQ(PendingModalAnswers(), 0);
        EXPECT_EQ(RowTexts(app->mainwin->Widget()->findChild<QListView*>("id101")), lines);
        if (content)
            EXPECT_EQ(ReadBytes("holidays.dat"), content);
        else
            EXPECT_FALSE(fs::exists("holidays.dat"));
        ClearModalAnswers();
    }
}

} // namespace
