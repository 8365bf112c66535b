// What a refill of the reminder window costs under Show All: every event's line made,
// sorted into the list and handed to the list view, with the list shown.

#include "core/clock.h"
#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "own_dirs.h"
#include "started_program.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>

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
    const TListBox& list = *window->initlistbox;
    state.counters["lines"] = list.GetCount();
    // What the lines' words hold, beside the 8 bytes a line that place them.
    double words = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        words += static_cast<double>(list.GetSpoken(i).size());
    state.counters["words_per_line"] = words / std::max(1, list.GetCount());
}

BENCHMARK(BM_FillInitListBoxShowAll)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    UseOwnDirs();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
