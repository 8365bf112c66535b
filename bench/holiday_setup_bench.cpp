// What the holiday setup costs: opening it until it is shown and painted, and what OK then
// does (saving holidays.dat, recomputing the holidays, refilling the reminder list), on the
// installed holiday table and many events.

#include "core/clock.h"
#include "dialogs/holiday_dlg.h"
#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "own_dirs.h"
#include "shell/quillane.h"
#include "started_program.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

namespace {

// The program started in a directory of its own on count yearly birthdays and the installed
// holiday table, its window shown.
struct Program : StartedProgram {
    explicit Program(int count)
        : StartedProgram(QUILLANE_MAKE_BIRTHDAYS, count, QUILLANE_HOLIDAY_TABLE) {}
};

// Runs the dialog modally; once it is shown and painted, leaves it with OK or Cancel.
void RunAndLeave(TDialog* dialog, bool ok) {
    QTimer::singleShot(0, [dialog, ok] {
        QApplication::processEvents();
        if (ok)
            dialog->CmOk();
        else
            dialog->CmCancel();
    });
}

// The dialog built from its template and the table, filled, centred, shown and painted.
void BM_OpenHolidaySetup(benchmark::State& state) {
    ProgramClock::SetToday(TDate(13, 4, 2025));
    Program program(static_cast<int>(state.range(0)));
    TInitDlg* window = program.Window();
    for (auto _ : state) {
        THolidayDlg dialog(window, "HOLIDAY_DIALOG", window->Init_Holidays);
        RunAndLeave(&dialog, false);
        benchmark::DoNotOptimize(dialog.Execute());
    }
    state.counters["holidays"] = window->Init_Holidays->num_holidays;
}

BENCHMARK(BM_OpenHolidaySetup)->Arg(10'000)->Unit(benchmark::kMillisecond);

// What the Holidays command does after OK, as it does it: holidays.dat saved, the holidays
// recomputed with the window's show-all flag, the reminder list refilled and shown.
void BM_HolidaySetupOkSaveRecomputeRefill(benchmark::State& state) {
    ProgramClock::SetToday(TDate(13, 4, 2025));
    Program program(static_cast<int>(state.range(0)));
    TInitDlg* window = program.Window();
    window->show_all = static_cast<int>(state.range(1));
    CheckDates(window->events, window->show_all);
    HolidayClass* table = window->Init_Holidays;
    for (auto _ : state) {
        if (table->SaveFile() != 1)
            state.SkipWithError("holidays.dat not saved");
        table->CheckDates(window->show_all);
        window->FillInitListBox();
        QApplication::processEvents();
    }
    state.counters["lines"] = window->initlistbox->GetCount();
}

BENCHMARK(BM_HolidaySetupOkSaveRecomputeRefill)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Unit(benchmark::kMillisecond);

// The whole Holidays command ended with OK at once: opening, OK, save, recompute, refill.
void BM_HolidaysCommandWithOk(benchmark::State& state) {
    ProgramClock::SetToday(TDate(13, 4, 2025));
    Program program(static_cast<int>(state.range(0)));
    TInitDlg* window = program.Window();
    window->show_all = static_cast<int>(state.range(1));
    CheckDates(window->events, window->show_all);
    for (auto _ : state) {
        QTimer::singleShot(0, [window] {
            QApplication::processEvents();
            if (window->HolidayDialog)
                window->HolidayDialog->CmOk();
        });
        window->CmMainHolidays();
        QApplication::processEvents();
    }
    state.counters["lines"] = window->initlistbox->GetCount();
}

BENCHMARK(BM_HolidaysCommandWithOk)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Unit(benchmark::kMillisecond);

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
