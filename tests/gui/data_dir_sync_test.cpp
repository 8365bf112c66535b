// The data directory shared with a sync program: another process replacing (renaming over)
// or rewriting each data file while the window is open, while a dialog is open and many
// times in a row; a save racing such a replacement; and a sync program's conflict copy.

#include "core/crt.h"
#include "dialogs/init_dlg.h"
#include "dialogs/main_dlg.h"
#include "events/events.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "gui/spin.h"
#include "holidays/holidays.h"
#include "shell/quillane.h"
#include "test_support.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

// events.dat's content for yearly birthdays (day of March, name).
std::string Birthdays(std::initializer_list<std::pair<unsigned, const char*>> events) {
    Events list;
    for (const auto& [day, name] : events)
        list.Add(MakeEvent(R::kYearly, day, 3, 1960, 14, name, "Birthday"));
    return EventsFile("events.dat").Encode(list);
}

// The names in events.dat's content, in file order.
QStringList FileNames(const std::string& bytes) {
    QStringList names;
    for (std::size_t at = 0; at + 112 <= bytes.size(); at += 112)
        names << QString::fromLatin1(bytes.c_str() + at + 8);
    return names;
}

// A holiday on 17 March, switched on or off, 14 days' notice.
std::string HolidayTable(int enabled) {
    std::string r(133, '\0');
    r.replace(0, 11, "St. Patrick");
    r[41] = static_cast<char>(enabled);
    r[43] = 14;
    r[45] = 1;
    r[47] = 3;
    r[49] = 17;
    return r;
}

class DataDirSyncTest : public ProgramTest {
protected:
    void SetUp() override {
        WriteBytes("events.dat", Birthdays({{20, "Anna"}, {16, "Mum"}, {25, "Rent"}}));
        WriteBytes("holidays.dat", HolidayTable(1));
        WriteBytes("quillane.ini", "sortby=1\r\nsoundfile=\r\nsoundenabled=0\r\n");
    }
    QStringList Lines() const {
        return RowTexts(Window()->Widget()->findChild<QListView*>("id101"));
    }
    bool Shows(const QString& text) const {
        for (const QString& line : Lines())
            if (line.contains(text))
                return true;
        return false;
    }
    QStringList ListNames() const { return FileNames(app->eventsfile->Encode(*app->events)); }
};

class ReplacedOrRewritten : public DataDirSyncTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplacedOrRewritten, EachFileIsShownWithinASecond) {
    const bool in_place = GetParam();
    Start();
    ASSERT_TRUE(Shows("Anna"));
    ASSERT_TRUE(Shows("St. Patrick"));

    ASSERT_TRUE(
        WriteByOtherProcess("events.dat", Birthdays({{20, "Anna"}, {18, "Bob"}}), in_place));
    const qint64 events_ms = WaitFor([&] { return Shows("Bob") && !Shows("Mum"); });
    EXPECT_GE(events_ms, 0);
    EXPECT_LT(events_ms, 1000);

    ASSERT_TRUE(WriteByOtherProcess("holidays.dat", HolidayTable(0), in_place));
    const qint64 holidays_ms = WaitFor([&] { return !Shows("St. Patrick"); });
    EXPECT_GE(holidays_ms, 0);
    EXPECT_LT(holidays_ms, 1000);

    ASSERT_TRUE(WriteByOtherProcess(
        "quillane.ini", "sortby=2\r\nsoundfile=chimes.wav\r\nsoundenabled=0\r\n", in_place));
    const qint64 settings_ms =
        WaitFor([&] { return TextOf(app->ConfigData.SoundFile) == "chimes.wav"; });
    EXPECT_GE(settings_ms, 0);
    EXPECT_LT(settings_ms, 1000);
    EXPECT_EQ(app->ConfigData.sortby, 2);
    // Nothing was written back.
    EXPECT_EQ(ReadBytes("events.dat"), Birthdays({{20, "Anna"}, {18, "Bob"}}));
}

TEST_P(ReplacedOrRewritten, WhileADialogIsOpenTheReloadWaitsForItToClose) {
    Start();
    bool taken_while_open = true;
    AnswerNextModal([&](QWidget* w) {
        EXPECT_TRUE(WriteByOtherProcess("events.dat", Birthdays({{18, "Bob"}}), GetParam()));
        EXPECT_TRUE(WriteByOtherProcess("holidays.dat", HolidayTable(0), GetParam()));
        EXPECT_TRUE(WriteByOtherProcess(
            "quillane.ini", "sortby=1\r\nsoundfile=chimes.wav\r\nsoundenabled=0\r\n", GetParam()));
        Spin(300);
        taken_while_open = Shows("Bob") || ListNames().contains("Bob") || !Shows("St. Patrick") ||
                           app->H->Holidays[0].enabled == 0 ||
                           TextOf(app->ConfigData.SoundFile) == "chimes.wav";
        ClickButton(w, "Exit");
    });
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
    EXPECT_FALSE(taken_while_open);
    const qint64 ms = WaitFor([&] {
        return Shows("Bob") && !Shows("St. Patrick") &&
               TextOf(app->ConfigData.SoundFile) == "chimes.wav";
    });
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(ListNames(), QStringList({"Bob"}));
}

INSTANTIATE_TEST_SUITE_P(Sync, ReplacedOrRewritten, ::testing::Bool(), [](const auto& param_info) {
    return param_info.param ? "InPlace" : "RenamedOver";
});

// The desktop's file dialog is as modal as the program's own dialogs: while File, Import
// Calendar's is open, neither another program's rewrite of events.dat nor a conflict copy
// dropped beside it reaches the window (no list refilled under it, no offer over it); both
// come once it is cancelled.
TEST_F(DataDirSyncTest, WhileTheImportFileDialogIsOpenNothingIsReloadedNorOffered) {
    Start();
    const std::string copy_name = "events.sync-conflict-19950315-101500-ABCDEF1.dat";
    bool file_dialog = false, box_over_dialog = false, reloaded_while_open = true;
    AnswerNextModal([&](QWidget* dialog) {
        file_dialog = qobject_cast<QFileDialog*>(dialog) != nullptr;
        // A box opened over the dialog is noted and declined, so that the test goes on.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != dialog) {
                box_over_dialog = true;
                if (!ClickButton(modal, "No"))
                    modal->close();
            }
        });
        look.start(5);
        EXPECT_TRUE(WriteByOtherProcess(
            "events.dat", Birthdays({{20, "Anna"}, {16, "Mum"}, {25, "Rent"}, {18, "Bob"}}), true));
        EXPECT_TRUE(WriteByOtherProcess(copy_name, Birthdays({{20, "Anna"}, {22, "Carl"}}), false));
        Spin(400); // the watch's settling time many times over
        reloaded_while_open = Shows("Bob") || ListNames().contains("Bob");
        look.stop();
        ClickButton(dialog, "Cancel");
    });
    MessageBoxSeen offer;
    AnswerNextMessageBox(IDYES, &offer);
    ChooseMenuItem("File", "Import Calendar...");
    EXPECT_TRUE(file_dialog);
    EXPECT_FALSE(box_over_dialog);
    EXPECT_FALSE(reloaded_while_open);

    const qint64 ms = WaitFor([&] { return offer.shown && Shows("Bob") && Shows("Carl"); });
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
    EXPECT_NE(offer.text.find(copy_name), std::string::npos);
    EXPECT_EQ(FileNames(ReadBytes("events.dat")),
              QStringList({"Anna", "Mum", "Rent", "Bob", "Carl"}));
}

// Another computer adds an event and this one adds one, again and again, each side's write
// now before and now after the other's change was seen: every event of both ends up in the
// file and in the window, once.
TEST_F(DataDirSyncTest, ManyChangesOnBothSidesInARowLoseNothing) {
    Start();
    QStringList expected = {"Anna", "Mum", "Rent"};
    constexpr int kRounds = 40;
    for (int i = 0; i < kRounds; ++i) {
        Events theirs;
        EventsFile there("events.dat");
        there.ReadFile(&theirs);
        const std::string x = "X" + std::to_string(i);
        theirs.Add(MakeEvent(R::kYearly, 1 + i % 28, 4, 1970, 14, x, "Birthday"));
        ASSERT_TRUE(WriteByOtherProcess("events.dat", there.Encode(theirs), i % 2 == 1));
        expected << QString::fromStdString(x);
        Spin(i % 3 * 40); // before the change is seen, or after
        const std::string m = "M" + std::to_string(i);
        app->events->Add(MakeEvent(R::kYearly, 1 + i % 28, 5, 1970, 14, m, "Birthday"));
        ASSERT_EQ(app->eventsfile->WriteFile(app->events.get()), 1);
        expected << QString::fromStdString(m);
    }
    QStringList in_file = FileNames(ReadBytes("events.dat"));
    EXPECT_EQ(in_file.size(), expected.size());
    in_file.sort();
    expected.sort();
    EXPECT_EQ(in_file, expected);
    ASSERT_GE(WaitFor([&] {
                  QStringList names = ListNames();
                  names.sort();
                  return names == expected;
              }),
              0);
}

// The user deletes an event in the setup while another computer's change has arrived and not
// yet been taken in: the save merges, says so once, and the setup shows the result.
TEST_F(DataDirSyncTest, ASaveRacingAReplacementMergesRecordByRecordAndTellsOnce) {
    Start();
    MessageBoxSeen merged;
    QStringList setup_names;
    AnswerNextModal([&](QWidget* w) {
        // There: Mum's notice days changed (a new record), Bob added.
        Events theirs;
        theirs.Add(MakeEvent(R::kYearly, 20, 3, 1960, 14, "Anna", "Birthday"));
        theirs.Add(MakeEvent(R::kYearly, 16, 3, 1960, 3, "Mum", "Birthday"));
        theirs.Add(MakeEvent(R::kYearly, 25, 3, 1960, 14, "Rent", "Birthday"));
        theirs.Add(MakeEvent(R::kYearly, 18, 3, 1960, 14, "Bob", "Birthday"));
        EXPECT_TRUE(
            WriteByOtherProcess("events.dat", EventsFile("events.dat").Encode(theirs), false));
        // Here: Rent deleted (the last line in date order).
        auto* dialog = dynamic_cast<TMainDlg*>(TWindow::FromWidget(w));
        ASSERT_NE(dialog, nullptr);
        dialog->MainListBox->SetSelIndex(2);
        AnswerNextMessageBox(IDYES);
        AnswerNextMessageBox(IDOK, &merged);
        ClickButton(w, "Delete");
        for (const QString& line : RowTexts(w->findChild<QListView*>("id9")))
            setup_names << line.split('\t').value(1).trimmed();
        ClickButton(w, "Exit");
    });
    ASSERT_TRUE(ClickButton(Window()->Widget(), "Events"));
    EXPECT_TRUE(merged.shown);
    EXPECT_EQ(merged.text, "events.dat was changed by another program, or on another computer, "
                           "since Quillane read it. Those changes were merged with yours, and "
                           "nothing was lost.");
    EXPECT_EQ(merged.caption, "Quillane");
    const std::string file = ReadBytes("events.dat");
    EXPECT_EQ(FileNames(file), QStringList({"Anna", "Mum", "Bob"}));
    ASSERT_EQ(file.size(), 3u * 112);
    EXPECT_EQ(file[112 + 6], 3); // Mum with the other computer's notice days
    EXPECT_EQ(setup_names, QStringList({"Mum", "Bob", "Anna"}));
    EXPECT_TRUE(Shows("Bob"));
    EXPECT_FALSE(Shows("Rent"));
}

TEST_F(DataDirSyncTest, AConflictCopyIsOfferedAtStartAndOnAChangeAndMergedWhenTheUserAgrees) {
    const std::string copy_name = "events.sync-conflict-19950314-101500-ABCDEF1.dat";
    const std::string copy = Birthdays({{20, "Anna"}, {22, "Carl"}});
    WriteBytes(copy_name, copy);
    const std::string before = ReadBytes("events.dat");
    MessageBoxSeen offer;
    AnswerNextMessageBox(IDNO, &offer);
    Start();
    ASSERT_GE(WaitFor([&] { return offer.shown; }), 0);
    EXPECT_EQ(offer.text, "A sync program has left a conflicting copy of events.dat:\n\n" +
                              copy_name +
                              "\n\nMerge its events into events.dat? The copy stays where it "
                              "is; you may delete it once its events are merged.");
    EXPECT_EQ(offer.answers, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(ReadBytes("events.dat"), before);

    // Another conflict arrives: that copy is offered (the one declined is not asked about
    // again in this run) and merged.
    const std::string second_name = "events (conflicted copy 1995-03-15 101500).dat";
    MessageBoxSeen second;
    AnswerNextMessageBox(IDYES, &second);
    ASSERT_TRUE(WriteByOtherProcess(second_name, Birthdays({{23, "Dora"}, {16, "Mum"}}), false));
    ASSERT_GE(WaitFor([&] { return second.shown; }), 0);
    EXPECT_NE(second.text.find(second_name), std::string::npos);
    EXPECT_EQ(FileNames(ReadBytes("events.dat")), QStringList({"Anna", "Mum", "Rent", "Dora"}));
    EXPECT_TRUE(Shows("Dora"));
    Spin(100);

    // At the next start the declined copy is offered again, the merged one not.
    app.reset();
    MessageBoxSeen again;
    AnswerNextMessageBox(IDYES, &again);
    Start();
    ASSERT_GE(WaitFor([&] { return again.shown; }), 0);
    EXPECT_NE(again.text.find(copy_name), std::string::npos);
    EXPECT_EQ(FileNames(ReadBytes("events.dat")),
              QStringList({"Anna", "Mum", "Rent", "Dora", "Carl"}));
    EXPECT_TRUE(Shows("Carl"));
    // The copies are left where they were, as they were.
    EXPECT_EQ(ReadBytes(copy_name), copy);
    EXPECT_EQ(FileNames(ReadBytes(second_name)), QStringList({"Dora", "Mum"}));
}

TEST_F(DataDirSyncTest, AConflictCopyAlreadyMergedIsNotOffered) {
    WriteBytes("events.sync-conflict-19950314-101500-ABCDEF1.dat",
               Birthdays({{20, "Anna"}, {16, "Mum"}}));
    Start();
    Spin(150);
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

} // namespace
