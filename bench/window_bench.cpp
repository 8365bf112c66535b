// What a refill of the reminder window costs under Show All: every event's line made,
// sorted into the list and handed to the list view, with the list shown.

#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "platform/clock.h"
#include "started_program.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A program on count yearly birthdays and no holidays.
struct Program : StartedProgram {
    explicit Program(int count) : StartedProgram(QUILLANE_MAKE_BIRTHDAYS, count) {}
    // The reminder window, switched to Show All, with every event's dates worked out.
    TInitDlg* ShowingAll() {
        TInitDlg* window = Window();
        window->show_all = 1;
        CheckDates(window->events, 1);
        return window;
    }
};

void BM_FillInitListBoxShowAll(benchmark::State& state) {
    ProgramClock::SetToday(TDate(13, 4, 2025));
    Program program(static_cast<int>(state.range(0)));
    TInitDlg* window = program.ShowingAll();
    for (auto _ : state) {
        window->FillInitListBox();
        QApplication::processEvents(); // the view lays out and paints what shows
    }
    state.counters["lines"] = window->initlistbox->GetCount();
}

BENCHMARK(BM_FillInitListBoxShowAll)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same refill a second or more after the last, when the program has given the memory the
// last one freed back to the system, and the refill takes it again page by page.
void BM_FillInitListBoxShowAllAfterIdle(benchmark::State& state) {
    ProgramClock::SetToday(TDate(13, 4, 2025));
    Program program(static_cast<int>(state.range(0)));
    TInitDlg* window = program.ShowingAll();
    for (auto _ : state) {
        state.PauseTiming();
        ::malloc_trim(0); // what the idle program does
        state.ResumeTiming();
        window->FillInitListBox();
        QApplication::processEvents();
    }
    state.counters["lines"] = window->initlistbox->GetCount();
}

BENCHMARK(BM_FillInitListBoxShowAllAfterIdle)->Arg(100'000)->Unit(benchmark::kMillisecond);

long MaxResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A line of /proc/self/status in KiB: VmRSS, all the process's resident pages now; RssAnon,
// its anonymous ones (heap, stacks), without the pages of the library and font files it has
// mapped, which the system shares.
long StatusKiB(const char* field) {
    long kib = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
                kib = std::atol(line + length + 1);
                break;
            }
        std::fclose(status);
    }
    return kib;
}

struct Resident {
    long max_kib, now_kib, anonymous_kib;
};

Resident ResidentNow() {
    return {MaxResidentKiB(), StatusKiB("VmRSS"), StatusKiB("RssAnon")};
}

// The memory the window takes, started on count events and switched to Show All, once it has
// settled; with count 0, that of one empty dialog shown, the yardstick, and with -1 the same
// dialog showing one line of text. One process each.
Resident ResidentShowAll(int count) {
    ProgramClock::SetToday(TDate(13, 4, 2025));
    if (count <= 0) {
        QDialog dialog;
        dialog.resize(470, 300);
        if (count < 0) // as bare_qt --text: the first text on screen
            new QLabel("Monday December 21, 2026", &dialog);
        dialog.show();
        QApplication::processEvents();
        return ResidentNow();
    }
    Program program(count);
    TInitDlg* window = program.ShowingAll();
    window->FillInitListBox();
    // Settled: shown, and idle for as long as the program waits before it gives the
    // memory that a long refill freed back to the system.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return ResidentNow();
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--resident-show-all") == 0) {
        const Resident r = ResidentShowAll(std::atoi(argv[2]));
        std::printf("%ld %ld %ld\n", r.max_kib, r.now_kib, r.anonymous_kib);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
