#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "gui/dark_palette.h"
#include "gui/ink.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "holidays/holidays.h"
#include "reminders/reminder_list.h"
#include "shell/quillane.h"
#include "test_support.h"
#include "window/frame_window.h"
#include "window/qt_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// The program started in a data directory of its own on Wednesday 15 March 1995, with the
// events of the examples, a one-time event long past and one not due, and a small holiday
// table; driven through its real window.
class ReminderWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kOnce, 1, 3, 1995, 14, "Dentist", "Meeting"));
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent", "Bill"));
        list.Add(MakeEvent(R::kYearly, 15, 3, 0, 14, "Mum", "Birthday"));
        list.Add(MakeEvent(R::kYearly, 10, 3, 1960, 14, "Zo\xEB", "Birthday"));
        list.Add(MakeEvent(R::kOnce, 2, 2, 1990, 0, "Old meeting", "Meeting"));
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
        fs::copy_file(QUILLANE_HOLIDAY_TABLE, "holidays.dat");
        Start();
    }

    QListView* List() const { return Frame()->findChild<QListView*>(); }

    QStringList Lines() const { return RowTexts(List()); }
    QString Selected() const { return List()->currentIndex().data().toString(); }
    int TopRow() const { return List()->indexAt(QPoint(2, 2)).row(); }

    QAbstractButton* Button(const QString& text) const {
        for (QAbstractButton* b : Frame()->findChildren<QAbstractButton*>())
            if (b->text().remove('&') == text)
                return b;
        return nullptr;
    }

    void Click(const QString& text) {
        QAbstractButton* b = Button(text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

const QString kDateLine = "03/15/1995\tWed.\t-- Current Date --";

TEST_F(ReminderWindowTest, OpensOnTheSortedDueItemsWithTheDateLineSelected) {
    const QStringList expected = {
        "02/02/1990\tFri.\tOld meeting         \t    \tMeeting       \t-1867",
        "03/01/1995\tWed.\tDentist             \t    \tMeeting       \t-14",
        "03/15/    \tWed.\tMum                 \t    \tBirthday      \tToday!!",
        kDateLine,
        "03/17/1995\tFri.\tSt. Patrick's Day        \t\tHOLIDAY\t 2",
        "03/20/1960\tMon.\tAnna                \t  35\tBirthday      \t 5",
        "03/29/1995\tWed.\tRent                \t    \tBill          \t14",
    };
    EXPECT_EQ(Lines().join("\n").toStdString(), expected.join("\n").toStdString());
    EXPECT_EQ(Selected(), kDateLine);
    EXPECT_EQ(TopRow(), 0); // the first fill does not scroll the lines above away
    // The lines went from the start-up buffer to the list, which alone keeps them.
    EXPECT_EQ(app->initdata.lboxdata.Strings.capacity(), 0u);
    ASSERT_NE(Button("Show Upcoming"), nullptr);
    EXPECT_TRUE(Button("Show Upcoming")->isChecked());
    EXPECT_FALSE(Button("Show All")->isChecked());
    EXPECT_EQ(Frame()->windowTitle(), "Quillane - Main Window");
}

TEST_F(ReminderWindowTest, ShowAllListsEveryEnabledItemAndBack) {
    const int upcoming = static_cast<int>(Lines().size());
    Click("Show All");
    const QStringList all = Lines();
    EXPECT_GT(all.size(), upcoming + 30); // every switched-on holiday joins in
    EXPECT_TRUE(all.contains("03/10/1960\tSun.\tZo\u00EB" + QString(17, ' ') +
                             "\t  36\tBirthday      \t361"));
    EXPECT_TRUE(all.contains("12/25/1995\tMon.\tChristmas Day            \t\tHOLIDAY\t285"));
    EXPECT_EQ(Selected(), kDateLine);
    EXPECT_EQ(TopRow(), List()->currentIndex().row()); // the date line is scrolled to the top
    EXPECT_EQ(Window()->show_all, 1);

    Click("Show Upcoming");
    EXPECT_EQ(Lines().size(), upcoming);
    EXPECT_EQ(Window()->show_all, 0);
}

// quillane-list on a terminal puts every field of every line in the column where the
// window's list draws it: the window's place worked out here from its font and tab stops,
// in columns; the terminal's from the laid-out text.
TEST_F(ReminderWindowTest, TheTerminalColumnsAreTheWindows) {
    Click("Show All");
    const std::vector<int>& stops = Window()->initlistbox->GetTabStops();
    // 24, 36, 86, 96, 124 and 140 quarters of the base unit of 8 pixels.
    ASSERT_EQ(GetDialogBaseUnits() & 0xFFFF, 8) << "the stops below are for 96 dpi";
    EXPECT_EQ(Window()->DlgWidthUnits, 2u);
    ASSERT_EQ(stops, (std::vector<int>{48, 72, 172, 192, 248, 280}));
    const QFont font = List()->font();
    const QFontMetrics metrics(font);
    const int average = AverageLetterWidth(font);
    // The index of the stop at a place (px in the window, characters in the terminal).
    const auto column = [&](int place, int unit) {
        for (std::size_t k = 0; k < stops.size(); ++k)
            if (stops[k] * unit / 4 == place)
                return static_cast<int>(k);
        return -1;
    };
    int holidays = 0;
    for (const QString& line : Lines()) {
        const QStringList fields = line.split('\t');
        const std::string text = ExpandReminderTabs(line.toLatin1().toStdString());
        int x = 0;
        std::size_t at = 0;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            // A field as drawn: its leading blanks count, its trailing ones are padding.
            std::string field = fields[i].toLatin1().toStdString();
            field.erase(field.find_last_not_of(' ') + 1);
            if (i > 0) {
                int next = x;
                for (int stop : stops)
                    if (stop * average / 4 > x) {
                        next = stop * average / 4;
                        break;
                    }
                x = next;
                if (field.empty())
                    continue;
                at = text.find(field, at);
                ASSERT_NE(at, std::string::npos) << text << " | field " << i;
                EXPECT_EQ(column(static_cast<int>(at), 1), column(x, average))
                    << text << " | field " << i;
                holidays += field == "HOLIDAY" && column(x, average) == 3;
            }
            x += metrics.horizontalAdvance(QString::fromLatin1(field));
            at += field.size();
        }
    }
    EXPECT_GT(holidays, 30); // in the type column
}

// Each column's heading stands where the column's text starts in the list, in a light and a
// dark palette (and at twice the scale in the test command's run). Both are measured from
// what is drawn: a text starts at its first ink less its first letter's bearing, and a field
// of the list also less the blanks that pad it on the left.
TEST_F(ReminderWindowTest, TheHeadingsStandWhereTheirColumnsStart) {
    const struct {
        const char* heading;
        int field; // of Anna's line: 03/20/1960, Mon., Anna, 35, Birthday, 5
    } columns[] = {{"Date", 0}, {"Name", 2}, {"Age", 3}, {"Type", 4}, {"Days Left", 5}};
    InLightAndDark([&](const char* look, const QPalette&, const QString& out) {
        SCOPED_TRACE(look);
        app.reset(); // started again in the palette, as the window takes it when it opens
        Start();
        QWidget* surface = Window()->Widget();
        QListView* list = List();
        const int anna = static_cast<int>(
            Lines().indexOf("03/20/1960\tMon.\tAnna                \t  35\tBirthday      \t 5"));
        ASSERT_GE(anna, 0) << Lines().join("\n").toStdString();
        const QStringList fields = Lines()[anna].split('\t');
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface));
        const Picture picture(surface);
        EXPECT_TRUE(picture.image.save(out + "/headings-" + look + ".png"));

        // The words of Anna's line: runs of ink apart by at least most of a blank.
        const QFontMetricsF metrics(list->font());
        const QRect row = list->visualRect(Row(list, anna))
                              .intersected(list->viewport()->rect().adjusted(0, 0, -2, 0))
                              .translated(list->viewport()->mapTo(surface, QPoint(0, 0)));
        const QPalette& colours = list->palette();
        const std::vector<bool> ink =
            picture.InkColumns(row, colours.color(QPalette::Base), colours.color(QPalette::Text));
        const double apart = 0.7 * metrics.horizontalAdvance(' ') * picture.scale;
        std::vector<double> words;
        int blank = static_cast<int>(apart) + 1;
        for (std::size_t x = 0; x < ink.size(); ++x) {
            if (ink[x] && blank >= apart)
                words.push_back(row.left() + x / picture.scale);
            blank = ink[x] ? 0 : blank + 1;
        }
        ASSERT_EQ(words.size(), 6u) << Lines()[anna].toStdString();

        for (const auto& c : columns) {
            QLabel* heading = nullptr;
            for (QLabel* label : surface->findChildren<QLabel*>())
                if (label->text() == c.heading && label->isVisible())
                    heading = label;
            ASSERT_NE(heading, nullptr) << c.heading;
            const QPalette& p = heading->palette();
            const double first = picture.FirstInk(heading->geometry(), p.color(QPalette::Window),
                                                  p.color(QPalette::WindowText));
            ASSERT_GE(first, 0) << c.heading;
            const double heading_at =
                first - QFontMetricsF(heading->font()).leftBearing(QChar(c.heading[0]));
            const QString& field = fields[c.field];
            qsizetype blanks = 0;
            while (field[blanks] == ' ')
                ++blanks;
            const double column_at = words[static_cast<std::size_t>(c.field)] -
                                     metrics.leftBearing(field[blanks]) -
                                     metrics.horizontalAdvance(field.left(blanks));
            EXPECT_NEAR(heading_at, column_at, 1.5) << c.heading;
        }
    });
}

TEST_F(ReminderWindowTest, ADateChangeRefillsAndKeepsShowAll) {
    Click("Show All");
    const int all = static_cast<int>(Lines().size());
    FixedToday tomorrow(16, 3, 1995);
    EXPECT_EQ(Window()->SendMessage(TInitDlg::kDateChangedMessage), 1);
    EXPECT_EQ(Selected(), "03/16/1995\tThu.\t-- Current Date --");
    EXPECT_EQ(Lines().size(), all);
    EXPECT_TRUE(
        Lines().contains("03/15/    \tFri.\tMum                 \t    \tBirthday      \t365"))
        << Lines().join("\n").toStdString();
}

TEST_F(ReminderWindowTest, DeleteOldAsksThenPurgesAndWrites) {
    const std::string before = ReadBytes("events.dat");
    MessageBoxSeen seen;
    AnswerNextMessageBox(IDCANCEL, &seen);
    Click("Delete Old");
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Quillane is about to delete all Old Events, Continue?");
    EXPECT_EQ(seen.caption, "Warning");
    EXPECT_EQ(seen.answers, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_FALSE(seen.has_icon);
    EXPECT_EQ(ReadBytes("events.dat"), before);
    EXPECT_EQ(Lines().size(), 7);

    AnswerNextMessageBox(IDOK);
    Click("Delete Old");
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_EQ(ReadBytes("events.dat").size(), 4u * 112); // Dentist and the old meeting went
    EXPECT_FALSE(Lines().join("\n").contains("Dentist"));
    EXPECT_EQ(Selected(), kDateLine);

    // Nothing old is left: confirmed, it changes and writes nothing.
    const std::string after = ReadBytes("events.dat");
    fs::remove("events.dat");
    AnswerNextMessageBox(IDOK);
    Click("Delete Old");
    EXPECT_FALSE(fs::exists("events.dat"));
    WriteBytes("events.dat", after);
}

TEST_F(ReminderWindowTest, DeleteOldTellsOfAFailedWrite) {
    // events.dat becomes a directory: the new file cannot replace it.
    fs::remove("events.dat");
    fs::create_directory("events.dat");
    MessageBoxSeen error;
    AnswerNextMessageBox(IDOK);
    AnswerNextMessageBox(IDOK, &error);
    Click("Delete Old");
    // The reason, not a full disk.
    EXPECT_EQ(error.text, "Problem writing to file : events.dat  Is a directory.");
    EXPECT_EQ(error.caption, "Error");
    EXPECT_EQ(error.answers, std::vector<int>{IDOK});
    EXPECT_FALSE(Lines().join("\n").contains("Dentist")); // purged in memory all the same
    EXPECT_TRUE(fs::is_directory("events.dat"));
}

TEST_F(ReminderWindowTest, QuitEscapeAndEnterEndTheProgramWritingNothing) {
    const auto stamp = [] {
        std::string all;
        for (const auto& entry : fs::directory_iterator("."))
            all += entry.path().string() + ":" + ReadBytes(entry.path().string()) + "|";
        return all;
    };
    const std::string before = stamp();
    for (int key : {0, static_cast<int>(Qt::Key_Escape), static_cast<int>(Qt::Key_Return)}) {
        if (key == 0)
            Click("Quit");
        else
            QTest::keyClick(List(), static_cast<Qt::Key>(key));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return app->GetMainWindow() == nullptr || Frame() == nullptr ||
                       !Frame()->isVisible();
            },
            3000))
            << key;
        EXPECT_EQ(stamp(), before) << key;
        app.reset();
        Start();
    }
}

TEST_F(ReminderWindowTest, TheMenuBarHoldsTheProgramsMenus) {
    const QStringList expected_menus = {"File", "Setup", "Options", "Help"};
    QStringList menus;
    for (QMenuBar* bar : Frame()->findChildren<QMenuBar*>())
        for (QAction* action : bar->actions())
            menus << action->text().remove('&');
    for (const QString& m : expected_menus)
        EXPECT_TRUE(menus.contains(m)) << m.toStdString();
}

// Screenshots of the window with the sample data, for anyone to look at.
TEST_F(ReminderWindowTest, Screenshots) {
    const QString out = ScreenshotDir();
    EXPECT_TRUE(Frame()->grab().save(out + "/main-window-upcoming.png"));
    Click("Show All");
    EXPECT_TRUE(Frame()->grab().save(out + "/main-window-all.png"));
}

// The image plugins this process has loaded, by their files.
std::string LoadedImagePlugins() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return "(no /proc/self/maps)";
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            found << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
    found.removeDuplicates();
    return found.join(' ').toStdString();
}

// Drawing the whole window (its group's frame among the rest) loads no image plugin: they
// would bring the SVG and JPEG libraries into the program. Other tests in this process may
// have loaded them, so the window is drawn in a process of its own: the child runs this test
// alone, the program started afresh, up to the block below. It ends without removing its
// data directory, which therefore lies in this test's scratch directory.
TEST_F(ReminderWindowTest, DrawingTheWindowLoadsNoImagePlugin) {
    TempDir scratch;
    ScopedEnv tmpdir("TMPDIR", scratch.path().c_str());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool drawn = Frame()->findChild<QGroupBox*>() && !Frame()->grab().isNull();
            Click("Show All");
            drawn = drawn && Lines().size() > 30 && !Frame()->grab().isNull();
            std::fprintf(stderr, "drawn: %s; image plugins: [%s]\n", drawn ? "yes" : "no",
                         LoadedImagePlugins().c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), testing::HasSubstr("drawn: yes; image plugins: []"));
}

// With no data files at all the window opens on the date line alone.
TEST(ReminderWindowStart, NoFilesGiveTheDateLineAlone) {
    TempDir dir;
    WorkingDir cwd(dir.path());
    FixedToday today(21, 12, 2026);
    TquillaneApp app;
    ASSERT_TRUE(StartProgram(app));
    QWidget* frame = app.GetMainWindow()->Widget();
    QListView* list = frame->findChild<QListView*>();
    ASSERT_EQ(RowCount(list), 1);
    EXPECT_EQ(RowText(list, 0), "12/21/2026\tMon.\t-- Current Date --");
    EXPECT_TRUE(list->selectionModel()->isSelected(Row(list, 0)));
    EXPECT_EQ(app.events->file_not_found, 1);
    EXPECT_EQ(app.H->num_holidays, 0);
    // The frame fits the reminder window, which it opens at and cannot be made smaller
    // than; it has no maximise box.
    QWidget* window = app.mainwin->Widget();
    EXPECT_EQ(frame->minimumSize().width(), window->minimumSize().width());
    EXPECT_EQ(window->size(), window->minimumSize());
    EXPECT_EQ(frame->width(), window->width());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(frame->windowIcon().isNull());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

} // namespace
