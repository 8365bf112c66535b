// The calendar folder at 10,000 events: the first fill of an empty folder (an item file per
// event, atomically, and the map); a save of events.dat after one event is modified, alone and
// with the folder written after it (the difference is what a Modify adds to the save); and a
// step both ways that finds nothing changed (what the folder watch costs when it wakes for
// nothing). The folder and the state directory are on the temporary directory's file system.

#include "calendar/calendar_folder.h"
#include "core/crt.h"
#include "events/events.h"

#include "mixed_events.h"
#include "own_dirs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A data directory with events.dat of count events, and a calendar folder beside it.
struct Setup {
    fs::path root;
    std::string folder;
    std::unique_ptr<EventsFile> file;
    Events events;

    explicit Setup(int count) {
        root = fs::temp_directory_path() / ("quillane-folder-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        folder = (root / "folder").string();
        fs::create_directories(folder);
        fs::remove(CalendarFolder(folder, (root / "data").string()).MapPath());
        file = std::make_unique<EventsFile>((root / "data" / "events.dat").c_str());
        events.SetFile(file.get());
        MakeEvents(count, &events);
        file->WriteFile(&events);
    }
    ~Setup() { fs::remove_all(root); }
};

// Each fill into a folder of its own, all removed at the end: inodes freed just before would
// make the file system's allocation, not the fill, the figure.
void FirstFill(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = setup.folder + "-" + std::to_string(++round);
        fs::create_directories(folder);
        CalendarFolder calendar(folder, (setup.root / "data").string());
        fs::remove(calendar.MapPath());
        state.ResumeTiming();
        const FolderReport report = calendar.Start(&setup.events, setup.file.get());
        if (report.written != state.range(0) || !report.errors.empty())
            state.SkipWithError("the folder was not filled");
    }
}
BENCHMARK(FirstFill)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One event renamed back and forth, saved; with_folder: the Modify hook and the folder
// written after the save, as the window does.
void ModifySave(benchmark::State& state, bool with_folder) {
    Setup setup(static_cast<int>(state.range(0)));
    CalendarFolder calendar(setup.folder, (setup.root / "data").string());
    calendar.Start(&setup.events, setup.file.get());
    int round = 0;
    for (auto _ : state) {
        Event* e = setup.events[static_cast<int>(state.range(0)) / 2];
        const Event before = *e;
        CopyText(e->name, ++round % 2 ? "Renamed" : "Person 05000");
        if (with_folder)
            calendar.Modified(before, *e);
        setup.file->WriteFile(&setup.events);
        if (with_folder) {
            const FolderReport report = calendar.WriteFolder(setup.events);
            if (report.written != 1 || report.files_removed != 0)
                state.SkipWithError("the Modify did not rewrite one item in place");
        }
    }
}
BENCHMARK_CAPTURE(ModifySave, events_dat_alone, false)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK_CAPTURE(ModifySave, with_folder, true)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// A step both ways with nothing changed on either side.
void IdleStep(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)));
    CalendarFolder calendar(setup.folder, (setup.root / "data").string());
    calendar.Start(&setup.events, setup.file.get());
    for (auto _ : state) {
        const FolderReport report = calendar.Sync(&setup.events, setup.file.get());
        if (!report.Nothing())
            state.SkipWithError("an idle step did something");
    }
}
BENCHMARK(IdleStep)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv) {
    UseOwnDirs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
