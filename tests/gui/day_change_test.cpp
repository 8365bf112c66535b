// The program's idle work: the change of date while it runs (the reminder list refilled once
// per change, forwards or backwards, never while a modal window is open, the loop woken for
// it) and the sound played once shortly after start-up, heard through SDL's disk driver.

#include "core/clock.h"
#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "gui/spin.h"
#include "services/day_watch.h"
#include "services/recorded_sound.h"
#include "shell/quillane.h"
#include "test_support.h"
#include "window/frame_window.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

class DayChangeTest : public ProgramTest {
protected:
    DayChangeTest() : ProgramTest(TDate(31, 12, 1995)) {}

    void SetUp() override {
        Events list;
        list.Add(MakeEvent(R::kYearly, 2, 1, 1960, 14, "Anna", "Birthday"));
        ASSERT_EQ(EventsFile("events.dat").WriteFile(&list), 1);
        WriteBytes("quillane.ini", "sortby=1\r\nsoundfile=\r\nsoundenabled=0\r\n");
        Start();
        Spin(50);
    }
    QListView* List() const { return app->mainwin->Widget()->findChild<QListView*>("id101"); }
    // Counts what the view is told of changes to its lines: one fill gives the same count.
    struct Changes {
        explicit Changes(QAbstractItemModel* model)
            : inserted(model, &QAbstractItemModel::rowsInserted),
              reset(model, &QAbstractItemModel::modelReset) {}
        qsizetype count() const { return inserted.count() + reset.count(); }
        void clear() {
            inserted.clear();
            reset.clear();
        }
        QSignalSpy inserted, reset;
    };
    QString DateLine() const {
        for (const QString& line : RowTexts(List()))
            if (line.contains("-- Current Date --"))
                return line;
        return {};
    }
};

TEST_F(DayChangeTest, EachChangeOfDateRefillsOnceForwardsAndBackwards) {
    Changes fills(List()->model());
    // What one refill looks like to the view.
    app->mainwin->SendMessage(TInitDlg::kDateChangedMessage);
    const auto one_refill = fills.count();
    ASSERT_GT(one_refill, 0);
    fills.clear();
    Spin(200);
    EXPECT_EQ(fills.count(), 0); // the same day: nothing

    ProgramClock::SetToday(TDate(1, 1, 1996)); // past midnight into a new year
    Spin(200);
    EXPECT_EQ(fills.count(), one_refill);
    EXPECT_EQ(DateLine(), "01/01/1996\tMon.\t-- Current Date --");
    EXPECT_TRUE(
        RowTexts(List()).join("\n").contains("Anna                \t  36\tBirthday      \t 1"));
    fills.clear();
    Spin(200);
    EXPECT_EQ(fills.count(), 0);

    ProgramClock::SetToday(TDate(31, 12, 1995)); // the clock set back a day
    Spin(200);
    EXPECT_EQ(fills.count(), one_refill);
    EXPECT_EQ(DateLine(), "12/31/1995\tSun.\t-- Current Date --");
}

TEST_F(DayChangeTest, AChangeWhileAModalWindowIsOpenIsSeenOnceItCloses) {
    Changes fills(List()->model());
    app->mainwin->SendMessage(TInitDlg::kDateChangedMessage);
    const auto one_refill = fills.count();
    fills.clear();
    qsizetype while_open = -1;
    AnswerNextModal([&](QWidget* box) {
        ProgramClock::SetToday(TDate(1, 1, 1996));
        Spin(200);
        while_open = fills.count();
        ClickButton(box, "OK");
    });
    app->mainwin->MessageBox("Wait", "Test");
    EXPECT_EQ(while_open, 0);
    Spin(200);
    EXPECT_EQ(fills.count(), one_refill);
    EXPECT_EQ(DateLine(), "01/01/1996\tMon.\t-- Current Date --");
}

TEST_F(DayChangeTest, AShowAllChoiceIsKeptByTheRefresh) {
    ASSERT_TRUE(ClickButton(app->mainwin->Widget(), "Show All"));
    const auto lines = RowCount(List());
    ProgramClock::SetToday(TDate(1, 1, 1996));
    Spin(200);
    EXPECT_EQ(static_cast<TInitDlg*>(app->mainwin)->show_all, 1);
    EXPECT_EQ(RowCount(List()), lines);
    EXPECT_EQ(DateLine(), "01/01/1996\tMon.\t-- Current Date --");
}

// The program started with a sound file in its settings, its sound recorded.
class StartupSoundTest : public ProgramTest {
protected:
    TempDir out;
    const std::string recording = out.File("played.raw");
    const Tone tone{12000, 100, kSoundRate / 10};
    double started = 0; // just before the program read the clock at start-up
    double played = 0;  // when the idle work started the sound (0: not yet)

    void Start(bool sound_on, const std::string& sound_file = "chime.wav") {
        WriteTone("chime.wav", tone);
        WriteBytes("quillane.ini", "sortby=1\r\nsoundfile=" + sound_file +
                                       "\r\nsoundenabled=" + (sound_on ? "1" : "0") + "\r\n");
        RecordSoundTo(recording);
        app = std::make_unique<TquillaneApp>();
        started = Now();
        app->InitApplication();
        app->InitInstance();
        // Notes when the sound was started, reading the flag every few milliseconds.
        auto* watch = new QTimer(app->GetMainWindow()->Widget());
        QObject::connect(watch, &QTimer::timeout, [this] {
            if (played == 0 && app->SoundPlayed == 1)
                played = Now();
        });
        watch->start(2);
    }
    void TearDown() override {
        ProgramTest::TearDown();
        CloseSoundDevice();
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }
    static double Now() {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    std::vector<std::int16_t> Heard() {
        return fs::exists(recording) ? RecordedLeft(recording) : std::vector<std::int16_t>{};
    }
};

TEST_F(StartupSoundTest, PlaysOnceAndWholeNoEarlierThan41HundredthsAfterStartUp) {
    Start(true);
    EXPECT_EQ(app->SoundPlayed, 0);
    EXPECT_EQ(app->initTimeHigh, (app->initTimeLow + 40) % 100);
    // A loop that waits (as the program's does), so that the idle work runs.
    for (int i = 0; i < 150 && played == 0; ++i)
        Spin(20);
    ASSERT_NE(played, 0);
    // The clock is read in hundredths: the sound is due at the 41st hundredth after the one
    // read at start-up, which began up to a hundredth before the reading.
    EXPECT_GE(played - started, 0.40);
    Spin(400); // the tenth of a second of sound, and the idle work that follows
    const Loudness loud = LoudFrames(Heard(), tone.amplitude - 1);
    EXPECT_EQ(loud.frames, tone.frames); // once, every frame of it
}

TEST_F(StartupSoundTest, NothingPlaysWithTheSoundOffNorWhenItIsSwitchedOnLater) {
    Start(false);
    EXPECT_EQ(app->SoundPlayed, 1);
    app->ConfigData.SoundEnabled = 1; // as the options would after start-up
    Spin(1000);
    EXPECT_EQ(app->SoundPlayed, 1);
    EXPECT_EQ(LoudFrames(Heard(), 1).frames, 0);
}

// A sound that cannot play (the default empty name, a missing file) opens no audio device at
// start-up: the device is what makes starting and ending slow. The one that can play has the
// device opened at once, ready for when the sound is due.
TEST_F(StartupSoundTest, TheDeviceIsOpenedAtStartUpOnlyForASoundThatCanPlay) {
    for (const std::string name : {"", "missing.wav"}) {
        Start(true, name);
        Spin(100);
        EXPECT_FALSE(fs::exists(recording)) << "'" << name << "'";
        app.reset();
        CloseSoundDevice();
    }
    Start(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(recording); }, 1000));
}

// Where the band of 41 hundredths after the start-up reading lies, the sound waits.
TEST(StartupSound, IsDueOnlyOutsideTheBandOf41HundredthsFromTheStartUpReading) {
    for (unsigned low : {59u, 10u, 80u, 0u, 99u}) {
        const unsigned high = (low + 40) % 100;
        for (unsigned hund = 0; hund < 100; ++hund) {
            const unsigned since_start = (hund + 100 - low) % 100;
            EXPECT_EQ(TquillaneApp::SoundDue(low, high, hund), since_start > 40)
                << "start " << low << ", reading " << hund;
        }
    }
}

TEST(DayWatch, WakesTheLoopAtTheMomentItWasGivenAndAgainAtTheNext) {
    using Clock = std::chrono::system_clock;
    int wakes = 0;
    std::time_t armed_for = 0;
    DayWatch watch([&] { ++wakes; }, [&](std::time_t now) { return armed_for = now + 1; });
    ASSERT_TRUE(watch.Active());
    const std::time_t first = armed_for;
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes >= 1; }, 5000));
    EXPECT_GE(Clock::to_time_t(Clock::now()), first); // never before the moment
    EXPECT_GT(armed_for, first);                      // armed again for the next
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes >= 2; }, 5000));
}

TEST(DayWatch, WakesWhenTheZoneLinkIsReplacedAndNotForOtherFiles) {
    TempDir etc;
    WriteBytes(etc.File("localtime"), "old zone");
    int wakes = 0;
    DayWatch watch([&] { ++wakes; }, [](std::time_t now) { return now + 3600; },
                   etc.path().c_str());
    WriteBytes(etc.File("hostname"), "other");
    Spin(100);
    EXPECT_EQ(wakes, 0);
    // As a zone is set: a new link made beside the old one and renamed over it.
    std::filesystem::create_symlink("/usr/share/zoneinfo/UTC", etc.File("localtime.new"));
    std::filesystem::rename(etc.File("localtime.new"), etc.File("localtime"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes >= 1; }, 5000));
}

// With the zone set through TZ for the test, and put back after.
class InZone {
public:
    explicit InZone(const char* zone) {
        if (const char* tz = std::getenv("TZ"))
            old_ = tz, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(DayWatch, NextLocalMidnightIsTheFirstMomentOfTheNextLocalDay) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin"))
        GTEST_SKIP() << "no time zone data";
    const struct {
        const char* zone;
        std::time_t now, midnight; // UTC seconds
        const char* what;
    } cases[] = {
        {"UTC", 1766404800, 1766448000, "an ordinary day (2025-12-22 12:00)"},
        {"UTC", 1766447999, 1766448000, "one second before"},
        {"UTC", 1766448000, 1766534400, "at midnight itself: the next one"},
        {"Europe/Berlin", 1774695600, 1774738800, "into the 23-hour day (2026-03-29)"},
        {"Europe/Berlin", 1774778400, 1774821600, "out of it, in summer time"},
        {"Europe/Berlin", 1792836000, 1792879200, "into the 25-hour day (2026-10-25)"},
        {"Europe/Berlin", 1792926000, 1792969200, "out of it, in winter time"},
        {"America/Santiago", 1788624000, 1788667200, "clocks skip midnight (2026-09-06)"},
    };
    for (const auto& c : cases) {
        InZone zone(c.zone);
        EXPECT_EQ(DayWatch::NextLocalMidnight(c.now), c.midnight) << c.zone << ": " << c.what;
    }
}

} // namespace
