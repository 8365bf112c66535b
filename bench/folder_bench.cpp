// How soon the window lists what another program (a sync program) put into the calendar
// folder: from an item's file in place to the reminder list refilled.
//
// Usage: folder_bench [RUNS]   (default 20)
//
// The program starts on 100 and on 10,000 generated birthdays with the calendar folder on
// (its first step writes one file per event); then RUNS times a new item's file is renamed
// into the folder (as vdirsyncer writes one), and RUNS times an item the program wrote is
// replaced by a changed version (a new name, as after a rename on a phone). Reported: the time
// from the file in place to the list refilled (least, median, most; the goal is under two
// seconds), the first start's time with the data generated and the folder filled, and what
// the folder, in step, adds to a start.

#include "own_dirs.h"
#include "services/calendar_folder_setting.h"
#include "started_program.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts content at path as a sync program does: a file of its own renamed over it.
void Put(const fs::path& path, const std::string& content) {
    const fs::path temp = path.parent_path() / ("tmp-" + path.filename().string());
    std::ofstream(temp, std::ios::binary) << content;
    fs::rename(temp, path);
}

std::string NewItem(int n) {
    char date[16];
    std::snprintf(date, sizeof date, "1970%02d%02d", 1 + n % 12, 1 + n % 28);
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:phone-" +
           std::to_string(n) + "\r\nDTSTAMP:19950301T120000Z\r\nDTSTART;VALUE=DATE:" + date +
           "\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Phone " + std::to_string(n) +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The item with its SUMMARY changed.
std::string Renamed(const std::string& item, int n) {
    const std::size_t at = item.find("\nSUMMARY:");
    if (at == std::string::npos)
        std::exit(1);
    const std::size_t end = item.find("\r\n", at + 1);
    return item.substr(0, at + 9) + "Renamed " + std::to_string(n) + item.substr(end);
}

// Runs change and waits for the list refilled: the milliseconds from the change done, or -1
// when the list was not refilled within 5 s.
template <class Change> double ToRefill(TquillaneApp& app, Change change) {
    QAbstractItemModel* model = app.mainwin->Widget()->findChild<QListView*>("id101")->model();
    double refilled = 0;
    QEventLoop wait;
    // A refill empties the list and fills it again: done once it has lines again.
    auto note = [&] {
        if (refilled == 0 && model->rowCount() > 0) {
            refilled = Now();
            wait.quit();
        }
    };
    const auto reset = QObject::connect(model, &QAbstractItemModel::modelReset, note);
    const auto inserted = QObject::connect(model, &QAbstractItemModel::rowsInserted, note);
    QTimer::singleShot(5000, &wait, &QEventLoop::quit);
    change();
    const double done = Now();
    wait.exec();
    QObject::disconnect(reset);
    QObject::disconnect(inserted);
    // Its own rewrite of the folder's files after the step, seen by the watch, settles.
    Spin(100);
    return refilled == 0 ? -1 : (refilled - done) * 1000;
}

void Report(const char* what, int events, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("folder change to list, %5d events, %-14s: least %.1f ms, median %.1f ms, most "
                "%.1f ms (%zu runs; goal < 2000 ms)\n",
                events, what, ms.front(), ms[ms.size() / 2], ms.back(), ms.size());
}

bool Run(int events, int runs) {
    char pattern[] = "/tmp/qfolder.XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    if (!SetCalendarFolderSetting(folder.string()))
        return false;
    const double started = Now();
    bool ok = true;
    {
        StartedProgram program(QUILLANE_MAKE_BIRTHDAYS, events, {},
                               "sortby=1\r\nsoundfile=\r\nsoundenabled=0\r\n");
        std::printf("folder, %5d events: generated, and the first start fills the folder: "
                    "%.0f ms\n",
                    events, (Now() - started) * 1000);
        Spin(300);
        std::vector<double> added, changed;
        std::vector<fs::path> written;
        for (const auto& entry : fs::directory_iterator(folder))
            written.push_back(entry.path());
        std::sort(written.begin(), written.end());
        for (int run = 0; run < runs && ok; ++run) {
            const double ms = ToRefill(*program.app, [&] {
                Put(folder / ("phone-" + std::to_string(run) + ".ics"), NewItem(run));
            });
            ok = ms >= 0;
            added.push_back(ms);
        }
        for (int run = 0; run < runs && ok && run < static_cast<int>(written.size()); ++run) {
            const fs::path item = written[static_cast<std::size_t>(run)];
            const double ms =
                ToRefill(*program.app, [&] { Put(item, Renamed(ReadAll(item), run)); });
            ok = ms >= 0;
            changed.push_back(ms);
        }
        if (!ok)
            std::printf("folder, %d events: no refill within 5 s\n", events);
        else {
            Report("item added", events, added);
            Report("item changed", events, changed);
        }
        // What the folder adds to a start when it is in step: the program started again in
        // the same directory, with the folder on and with it off.
        for (const bool on : {true, false}) {
            program.app.reset();
            if (!SetCalendarFolderSetting(on ? folder.string() : std::string()))
                return false;
            const double start = Now();
            program.app = std::make_unique<TquillaneApp>();
            program.app->InitApplication();
            program.app->InitInstance();
            QApplication::processEvents();
            std::printf("folder, %5d events: a start with the folder %s: %.0f ms\n", events,
                        on ? "on, in step" : "off", (Now() - start) * 1000);
        }
    }
    fs::remove_all(folder);
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    UseOwnDirs();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QApplication qt(argc, argv);
    bool ok = true;
    for (const int events : {100, 10'000})
        ok = Run(events, runs) && ok;
    return ok ? 0 : 1;
}
