// How soon the window shows a data file that another program replaced or rewrote, and what
// the directory's watch costs an idle program.
//
// Usage: data_dir_bench [RUNS [IDLE_SECONDS]]   (defaults 20 and 30)
//        data_dir_bench --budget EVENTS RUNS    (bench/budget.sh's figure)
//
// - Reload: events.dat with 100 and with 10,000 birthdays is replaced RUNS times by a new
//   file renamed over it (as sync programs do) and RUNS times rewritten in place, each time
//   with one event more; the time from the file in place to the reminder list refilled is
//   reported (least, median, most). The goal is under one second.
// - Budget: events.dat with EVENTS birthdays and the installed holiday table, replaced RUNS
//   times, with the time to the watch's report (its settling) and from the report to the list
//   refilled apart, as JSON.
// - Idle: the program, its directory watched, is left alone for IDLE_SECONDS; the voluntary
//   context switches of all its threads over that time are its wake-ups (the one timer that
//   ends the wait is counted too).

#include "events/events.h"
#include "own_dirs.h"
#include "services/data_dir_watch.h"
#include "shell/quillane.h"
#include "started_program.h"
#include "window/frame_window.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Voluntary context switches of each thread of this process, by thread id.
std::map<long, long> Wakeups() {
    std::map<long, long> by_thread;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                by_thread[std::strtol(task.path().filename().c_str(), nullptr, 10)] =
                    std::strtol(line.c_str() + 24, nullptr, 10);
    }
    return by_thread;
}

// The wake-ups between two counts: of every thread still there, and of any new one.
long WakeupsBetween(const std::map<long, long>& before, const std::map<long, long>& after) {
    long total = 0;
    for (const auto& [thread, count] : after) {
        const auto was = before.find(thread);
        total += count - (was == before.end() ? 0 : was->second);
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
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another writer's content: the file with one more record (its first, renamed).
std::string WithOneMore(const std::string& bytes, int n) {
    std::string record = bytes.substr(0, 112);
    std::snprintf(record.data() + 8, 21, "Elsewhere %d", n);
    return bytes + record;
}

bool Write(const char* path, const std::string& content, bool in_place) {
    const std::string target = in_place ? path : std::string(path) + ".sync-tmp";
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ok = ::close(fd) == 0 && ok;
    return ok && (in_place || ::rename(target.c_str(), path) == 0);
}

// The program on events birthdays, with the sound off, once its start has settled. Its
// watch is one like its own that hands on to it what it saw, but notes the moment it
// reports, its settling time over.
struct Program : StartedProgram {
    explicit Program(int events, const std::string& holidays = {})
        : StartedProgram(QUILLANE_MAKE_BIRTHDAYS, events, holidays,
                         "sortby=1\r\nsoundfile=\r\nsoundenabled=0\r\n") {
        app->data_watch =
            std::make_unique<DataDirWatch>(".", [this](const std::vector<std::string>& names) {
                if (reported == 0)
                    reported = Now();
                app->DataDirChanged(names);
            });
        Spin(500);
    }
    QAbstractItemModel* Model() const {
        return app->mainwin->Widget()->findChild<QListView*>("id101")->model();
    }
    double reported = 0;
};

// The moments of one change by another program: the file in place, reported by the watch,
// and the list refilled (0 when it was not within 5 s).
struct Course {
    double written = 0, reported = 0, refilled = 0;
};

// Writes events.dat with one event more (the run-th) and waits for the list refilled.
Course Reload(Program& program, int run, bool in_place) {
    const std::string next = WithOneMore(ReadAll("events.dat"), run);
    Course course;
    QEventLoop wait;
    QAbstractItemModel* model = program.Model();
    // A refill empties the list and then fills it: it is done once the list has lines again
    // (the current date's line at least).
    auto note = [&] {
        if (course.refilled == 0 && model->rowCount() > 0) {
            course.refilled = Now();
            wait.quit();
        }
    };
    const auto reset = QObject::connect(model, &QAbstractItemModel::modelReset, note);
    const auto inserted = QObject::connect(model, &QAbstractItemModel::rowsInserted, note);
    QTimer::singleShot(5000, &wait, &QEventLoop::quit);
    program.reported = 0;
    // From the moment the file is in place: the other program's writing is its own time.
    if (!Write("events.dat", next, in_place))
        std::exit(1);
    course.written = Now();
    wait.exec();
    QObject::disconnect(reset);
    QObject::disconnect(inserted);
    course.reported = program.reported;
    Spin(20);
    return course;
}

void Reloads(int events, int runs, bool in_place) {
    Program program(events);
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const Course course = Reload(program, run, in_place);
        if (course.refilled == 0) {
            std::printf("reload, %d events, %s: no refresh within 5 s\n", events,
                        in_place ? "rewritten in place" : "renamed over");
            return;
        }
        ms.push_back((course.refilled - course.written) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("reload, %5d events, %-18s: least %.1f ms, median %.1f ms, most %.1f ms "
                "(%d runs; goal < 1000 ms)\n",
                events, in_place ? "rewritten in place" : "renamed over", ms.front(),
                ms[ms.size() / 2], ms.back(), runs);
}

// For bench/budget.sh: events.dat on events birthdays (and the installed holiday table)
// replaced runs times, each time's milliseconds from the replacement to the watch's report
// (its settling time) and from the report to the list refilled, as JSON.
int Budget(int events, int runs) {
    Program program(events, QUILLANE_HOLIDAY_TABLE);
    std::string to_report, to_refill;
    for (int run = 0; run < runs; ++run) {
        const Course course = Reload(program, run, false);
        if (course.refilled == 0 || course.reported == 0) {
            std::fprintf(stderr, "data_dir_bench: no refill within 5 s at %d events\n", events);
            return 1;
        }
        char ms[64];
        std::snprintf(ms, sizeof ms, "%s%.3f", run ? ", " : "",
                      (course.reported - course.written) * 1000);
        to_report += ms;
        std::snprintf(ms, sizeof ms, "%s%.3f", run ? ", " : "",
                      (course.refilled - course.reported) * 1000);
        to_refill += ms;
    }
    std::printf("{\"events\": %d, \"settle_ms\": %d, \"to_report_ms\": [%s], "
                "\"report_to_refill_ms\": [%s]}\n",
                events, DataDirWatch::kSettleMs, to_report.c_str(), to_refill.c_str());
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    UseOwnDirs();
    if (argc == 4 && std::strcmp(argv[1], "--budget") == 0) {
        QApplication qt(argc, argv);
        return Budget(std::max(1, std::atoi(argv[2])), std::max(1, std::atoi(argv[3])));
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    QApplication qt(argc, argv);
    {
        Program program(100);
        const auto before = Wakeups();
        Spin(idle_seconds * 1000);
        const auto after = Wakeups();
        std::printf("idle for %d s with the data directory watched: %ld wake-ups (the timer "
                    "that ends the wait included)\n",
                    idle_seconds, WakeupsBetween(before, after));
    }
    for (const int events : {100, 10'000})
        for (const bool in_place : {false, true})
            Reloads(events, runs, in_place);
    return 0;
}
