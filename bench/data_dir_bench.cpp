// How soon the window shows a data file that another program replaced or rewrote, and what
// the directory's watch costs an idle program.
//
// Usage: data_dir_bench [RUNS [IDLE_SECONDS]]   (defaults 20 and 30)
//
// - Reload: events.dat with 100 and with 10,000 birthdays is replaced RUNS times by a new
//   file renamed over it (as sync programs do) and RUNS times rewritten in place, each time
//   with one event more; the time from the write to the reminder list refilled is reported
//   (least, median, most). The goal is under one second.
// - Idle: the program, its directory watched, is left alone for IDLE_SECONDS; the voluntary
//   context switches of all its threads over that time are its wake-ups (the one timer that
//   ends the wait is counted too).

#include "events/events.h"
#include "own_dirs.h"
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

// The program on events birthdays, with the sound off, once its start has settled.
struct Program : StartedProgram {
    explicit Program(int events)
        : StartedProgram(QUILLANE_MAKE_BIRTHDAYS, events, {},
                         "sortby=1\r\nsoundfile=\r\nsoundenabled=0\r\n") {
        Spin(500);
    }
    QAbstractItemModel* Model() const {
        return app->mainwin->Widget()->findChild<QListView*>("id101")->model();
    }
};

void Reloads(int events, int runs, bool in_place) {
    Program program(events);
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const std::string next = WithOneMore(ReadAll("events.dat"), run);
        double refilled = 0;
        QEventLoop wait;
        auto note = [&] {
            if (refilled == 0) {
                refilled = Now();
                wait.quit();
            }
        };
        const auto reset = QObject::connect(program.Model(), &QAbstractItemModel::modelReset, note);
        const auto inserted =
            QObject::connect(program.Model(), &QAbstractItemModel::rowsInserted, note);
        QTimer::singleShot(5000, &wait, &QEventLoop::quit);
        const double written = Now();
        if (!Write("events.dat", next, in_place))
            std::exit(1);
        wait.exec();
        QObject::disconnect(reset);
        QObject::disconnect(inserted);
        if (refilled == 0) {
            std::printf("reload, %d events, %s: no refresh within 5 s\n", events,
                        in_place ? "rewritten in place" : "renamed over");
            return;
        }
        ms.push_back((refilled - written) * 1000);
        Spin(20);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("reload, %5d events, %-18s: least %.1f ms, median %.1f ms, most %.1f ms "
                "(%d runs; goal < 1000 ms)\n",
                events, in_place ? "rewritten in place" : "renamed over", ms.front(),
                ms[ms.size() / 2], ms.back(), runs);
}

} // namespace

int main(int argc, char* argv[]) {
    UseOwnDirs();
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
