// The program's own lists as a screen reader reads them: each line by its columns.

#include "events/events.h"
#include "gui/program_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QListView>
#include <QStringList>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// On Wednesday 15 March 1995, with events of every kind and the installed holiday table.
class AccessibleLinesTest : public ProgramTest {
protected:
    // Start() comes last because the program must find both data files already written. A failed
    // ASSERT_EQ returns from here before that, and GoogleTest then skips the test body.
    void SetUp() override {
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        list.Add(MakeEvent(R::kOnce, 1, 3, 1995, 14, "Dentist", "Meeting"));
        // A monthly event needs its day alone, so month and year are 0. The list puts it on 29
        // March, 14 days ahead, which is exactly its notice.
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent", "Bill"));
        // A year of 0 means the year is not known: the line then reads "03/15" and gives no age,
        // unlike Anna's, whose age is 1995 - 1960 = 35.
        list.Add(MakeEvent(R::kYearly, 15, 3, 0, 14, "Mum", "Birthday"));
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
        fs::copy_file(QUILLANE_HOLIDAY_TABLE, "holidays.dat");
        Start();
    }
};

TEST_F(AccessibleLinesTest, TheReminderListReadsEachLineByItsColumns) {
    auto* view = Frame()->findChild<QListView*>();
    ASSERT_NE(view, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    QStringList read, shown;
    for (int row = 0; row < table->rowCount(); ++row) {
        read << table->cellAt(row, 0)->text(QAccessible::Name);
        shown << view->model()->index(row, 0).data().toString();
    }
    const QStringList expected = {
        "03/01/1995, Wednesday, Dentist, Meeting, 14 days ago",
        "03/15, Wednesday, Mum, Birthday, today",
        "03/15/1995, Wednesday, current date",
        "03/17/1995, Friday, St. Patrick's Day, holiday, 2 days left",
        "03/20/1960, Monday, Anna, age 35, Birthday, 5 days left",
        "03/29/1995, Wednesday, Rent, Bill, 14 days left",
    };
    // Joined into one string, lists of different lengths compare without an index running past the
    // end, and a failure prints every line.
    EXPECT_EQ(read.join("\n").toStdString(), expected.join("\n").toStdString());
    // What the list shows stays the lines as they are.
    EXPECT_EQ(shown.value(3).toStdString(),
              "03/17/1995\tFri.\tSt. Patrick's Day        \t\tHOLIDAY\t 2");
}

// Names holding what a line's columns are made of: tabs, a number where the age stands, a
// date, "Today!!" and "days left". Each is read as the name it is, the columns after it in
// their places.
class AccessibleNamesTest : public ProgramTest {
protected:
    void SetUp() override {
        Events list;
        list.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Ann\t35", "Birthday"));
        list.Add(MakeEvent(R::kMonthly, 29, 0, 0, 14, "Rent\t03/29\tToday!!", "Bill"));
        list.Add(MakeEvent(R::kOnce, 1, 3, 1995, 14, "Dentist\t-3 days left", "Meeting"));
        EventsFile file("events.dat");
        ASSERT_EQ(file.WriteFile(&list), 1);
        Start();
    }
};

TEST_F(AccessibleNamesTest, ANameThatLooksLikeColumnsIsReadAsItsName) {
    auto* view = Frame()->findChild<QListView*>();
    ASSERT_NE(view, nullptr);
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(view)->tableInterface();
    ASSERT_NE(table, nullptr);
    QStringList read;
    for (int row = 0; row < table->rowCount(); ++row)
        read << table->cellAt(row, 0)->text(QAccessible::Name);
    const QStringList expected = {
        "03/01/1995, Wednesday, Dentist\t-3 days left, Meeting, 14 days ago",
        "03/15/1995, Wednesday, current date",
        "03/20/1960, Monday, Ann\t35, age 35, Birthday, 5 days left",
        "03/29/1995, Wednesday, Rent\t03/29\tToday!!, Bill, 14 days left",
    };
    EXPECT_EQ(read.join("\n").toStdString(), expected.join("\n").toStdString());
}

} // namespace
