// How an idle program sleeps and how soon it follows a change of date.
//
// Usage: day_change_bench [IDLE_SECONDS [MIDNIGHT_RUNS]]   (defaults 60 and 3)
//
// - Wake-ups: the program is started on a few events and left alone for IDLE_SECONDS; the
//   voluntary context switches of all its threads over that time are its wake-ups (the one
//   timer that ends the wait is counted too).
// - Midnight: the program runs in a time zone whose local midnight is two seconds ahead; the
//   delay from that midnight to the reminder list refilled for the new day is reported.
//   The zone is a POSIX TZ offset, so the real clock is never touched.

#include "events/events.h"
#include "own_dirs.h"
#include "run_program.h"
#include "shell/quillane.h"
#include "window/frame_window.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Voluntary context switches of every thread of this process.
long Wakeups() {
    long total = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::strtol(line.c_str() + 24, nullptr, 10);
    }
    return total;
}

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double Now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A program in a fresh data directory of its own, with a few birthdays and the sound off.
struct Program {
    fs::path dir;
    std::unique_ptr<TquillaneApp> app;
    Program() {
        char pattern[] = "/tmp/qday.XXXXXX";
        dir = ::mkdtemp(pattern);
        fs::current_path(dir);
        if (RunProgram(QUILLANE_MAKE_BIRTHDAYS, {"100", dir.string()}).status != 0)
            std::exit(1);
        std::ofstream("quillane.ini") << "sortby=1\r\nsoundfile=\r\nsoundenabled=0\r\n";
        app = std::make_unique<TquillaneApp>();
        app->InitApplication();
        app->InitInstance();
        Spin(500);
    }
    ~Program() {
        app.reset();
        fs::current_path("/");
        fs::remove_all(dir);
    }
    QAbstractItemModel* Model() const {
        return app->mainwin->Widget()->findChild<QListView*>("id101")->model();
    }
};

// Sets TZ so that local midnight comes `ahead` seconds from now; returns that moment.
double MidnightIn(int ahead) {
    const std::time_t now = std::time(nullptr);
    const long utc_of_day = static_cast<long>(now % 86400);
    // Local time = UTC + offset; POSIX writes the offset with the opposite sign.
    long offset = (86400 - ahead - utc_of_day) % 86400;
    if (offset > 43200)
        offset -= 86400;
    const long magnitude = offset < 0 ? -offset : offset;
    char tz[48];
    std::snprintf(tz, sizeof tz, "BENCH%c%02ld:%02ld:%02ld", offset < 0 ? '+' : '-',
                  magnitude / 3600, magnitude / 60 % 60, magnitude % 60);
    setenv("TZ", tz, 1);
    tzset();
    return static_cast<double>(now + ahead);
}

} // namespace

int main(int argc, char* argv[]) {
    UseOwnDirs();
    const int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int midnight_runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QApplication qt(argc, argv);

    {
        Program program;
        const long before = Wakeups();
        Spin(idle_seconds * 1000);
        const long after = Wakeups();
        std::printf("idle for %d s: %ld wake-ups (the timer that ends the wait included)\n",
                    idle_seconds, after - before);
    }

    for (int run = 1; run <= midnight_runs; ++run) {
        // The zone is set before the program starts, so its day is the day before midnight.
        const double midnight = MidnightIn(3);
        Program program;
        double refilled = 0;
        // Nothing but the program's own wake-up may end the wait early: no polling here.
        QEventLoop wait;
        auto note = [&] {
            if (refilled == 0 && Now() >= midnight) {
                refilled = Now();
                wait.quit();
            }
        };
        QObject::connect(program.Model(), &QAbstractItemModel::modelReset, note);
        QObject::connect(program.Model(), &QAbstractItemModel::rowsInserted, note);
        QTimer::singleShot(static_cast<int>((midnight + 5 - Now()) * 1000), &wait,
                           &QEventLoop::quit);
        wait.exec();
        if (refilled == 0)
            std::printf("midnight run %d: no refresh within 5 s\n", run);
        else
            std::printf("midnight run %d: refreshed %.1f ms after local midnight\n", run,
                        (refilled - midnight) * 1000);
    }
    return 0;
}
