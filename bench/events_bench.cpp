// What starting the program costs for a large events.dat: reading the file, working out every
// event's next occurrence and building its reminder line, together and one step at a time.

#include "core/clock.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "reminders/reminder_list.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kLineSize = 200;

// A fixed today, so that every run works out the same occurrences.
const TDate kToday(15, 6, 2025);

// The generated files live in one short directory (EventsFile keeps 39 characters of a
// name) that goes away at exit.
class GeneratedFiles {
public:
    ~GeneratedFiles() {
        for (const auto& [count, path] : paths_)
            ::unlink(path.c_str());
        if (dir_[0] != '\0')
            ::rmdir(dir_);
    }

    // The file of count events, written on first use.
    const std::string& Path(int count) {
        auto found = paths_.find(count);
        if (found != paths_.end())
            return found->second;
        if (dir_[0] == '\0') {
            std::snprintf(dir_, sizeof dir_, "/tmp/qbench.XXXXXX");
            if (!::mkdtemp(dir_)) {
                std::perror("mkdtemp");
                std::exit(1);
            }
        }
        char path[40];
        std::snprintf(path, sizeof path, "%s/e%d.dat", dir_, count);
        Write(path, count);
        return paths_.emplace(count, path).first->second;
    }

private:
    static void Write(const char* path, int count);

    char dir_[24] = {};
    std::map<int, std::string> paths_;
};

GeneratedFiles files;

// A list as people keep one: mostly birthdays with the year of birth, some anniversaries
// without a year, monthly bills, one-time appointments around today, and the odd disabled
// entry. Names run from a few letters to the full 20.
void GeneratedFiles::Write(const char* path, int count) {
    static const char* const kFirst[] = {"Al",     "Bea",   "Carmen",     "Dmitri", "Eve",
                                         "Fatima", "Gus",   "Hildegard",  "Ivo",    "Jo",
                                         "Kwame",  "Lucia", "Maximilian", "Noor",   "Ole"};
    static const char* const kLast[] = {"",      " Ng",       " Smith",        " Okafor",
                                        " Berg", " Petrov",   " Fitzgerald",   " de la Cruz",
                                        " Li",   " Nakamura", " Vandenbroucke"};
    std::mt19937 rng(20250615u + static_cast<unsigned>(count));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * EventFileStruct::kSize);
    for (int i = 0; i < count; ++i) {
        EventFileStruct r;
        const int kind = pick(0, 99);
        r.month = static_cast<std::uint16_t>(pick(1, 12));
        r.day = static_cast<std::uint16_t>(
            pick(1, static_cast<int>(TDate::DaysInMonth(r.month, 2024))));
        r.days = static_cast<std::int16_t>(pick(0, 30));
        r.disable = pick(0, 49) == 0;
        const char* type = Type_Names[0];
        if (kind < 70) { // birthday with a year
            r.yearly = 1;
            r.year = static_cast<std::uint16_t>(pick(1930, 2024));
        } else if (kind < 80) { // anniversary without a year
            r.yearly = 1;
            r.year_blank = 1;
            type = Type_Names[pick(2, 3)];
        } else if (kind < 92) { // monthly bill
            // As the entry dialog stores one: no month and no year.
            r.monthly = 1;
            r.year_blank = 1;
            r.month = 0;
            r.day = static_cast<std::uint16_t>(pick(1, 31));
            type = Type_Names[1];
        } else { // one-time, some already past
            r.once = 1;
            r.year = static_cast<std::uint16_t>(pick(2024, 2026));
            type = Type_Names[4];
        }
        std::snprintf(r.name, sizeof r.name, "%s%s", kFirst[pick(0, 14)], kLast[pick(0, 10)]);
        std::snprintf(r.type, sizeof r.type, "%s", type);
        r.Encode(bytes.data() + static_cast<std::size_t>(i) * EventFileStruct::kSize);
    }
    std::FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::perror(path);
        std::exit(1);
    }
}

// Events per second, and its inverse: CPU seconds per event (the table shows it with an SI
// prefix, as "ns"; the JSON output holds seconds).
void ReportPerEvent(benchmark::State& state, int count) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    state.counters["time_per_event"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::size_t MakeAllLines(const Events& events) {
    char line[kLineSize];
    std::size_t total = 0;
    for (const auto& e : events) {
        e->MakeString(line, sizeof line);
        total += std::strlen(line);
    }
    return total;
}

std::unique_ptr<Events> Load(const std::string& path) {
    auto events = std::make_unique<Events>();
    EventsFile(path.c_str()).ReadFile(events.get());
    return events;
}

// Freeing a list is not part of starting up; it happens outside the timing.
void FreeUntimed(benchmark::State& state, std::unique_ptr<Events> events) {
    state.PauseTiming();
    events.reset();
    state.ResumeTiming();
}

// The whole start: read, compute with Show All, and build every line.
void BM_ReadComputeLines(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& path = files.Path(count);
    ProgramClock::SetToday(kToday);
    for (auto _ : state) {
        auto events = Load(path);
        CheckDates(events.get(), 1);
        benchmark::DoNotOptimize(MakeAllLines(*events));
        FreeUntimed(state, std::move(events));
    }
    ReportPerEvent(state, count);
}

void BM_Read(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& path = files.Path(count);
    for (auto _ : state) {
        auto events = Load(path);
        benchmark::DoNotOptimize(events->GetItemsInContainer());
        FreeUntimed(state, std::move(events));
    }
    ReportPerEvent(state, count);
}

void BM_CheckDates(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto events = Load(files.Path(count));
    ProgramClock::SetToday(kToday);
    for (auto _ : state) {
        CheckDates(events.get(), 1);
        benchmark::ClobberMemory();
    }
    ReportPerEvent(state, count);
}

void BM_MakeString(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto events = Load(files.Path(count));
    ProgramClock::SetToday(kToday);
    CheckDates(events.get(), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeAllLines(*events));
    ReportPerEvent(state, count);
}

// The installed holiday table, as the program starts with it.
HolidayClass& InstalledHolidays() {
    static HolidayClass* table = [] {
        std::ifstream in(QUILLANE_HOLIDAY_TABLE, std::ios::binary);
        const std::string installed{std::istreambuf_iterator<char>(in), {}};
        auto* t = new HolidayClass; // no holidays.dat in the working directory: empty
        t->num_holidays = static_cast<int>(
            std::min<std::size_t>(installed.size() / Holiday::kSize, HolidayClass::kCapacity));
        if (t->num_holidays == 0) {
            std::fprintf(stderr, "no holiday table at %s\n", QUILLANE_HOLIDAY_TABLE);
            std::exit(1);
        }
        for (int i = 0; i < t->num_holidays; ++i)
            t->Holidays[i].Decode(reinterpret_cast<const unsigned char*>(
                installed.data() + static_cast<std::size_t>(i) * Holiday::kSize));
        return t;
    }();
    return *table;
}

// The core's part of the reminder window's refill under Show All: recompute the events and
// the holidays, then fill the list with every line, sorted.
void BM_RefillShowAll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto events = Load(files.Path(count));
    HolidayClass& holidays = InstalledHolidays();
    ProgramClock::SetToday(kToday);
    TListBox list;
    for (auto _ : state) {
        CheckDates(events.get(), 1);
        holidays.CheckDates(1);
        benchmark::DoNotOptimize(FillReminderList(*events, holidays, &list));
    }
    state.counters["lines"] = list.GetCount();
    ReportPerEvent(state, count);
}

// The same refill, but only the list's part: the lines made and sorted into it.
void BM_FillReminderList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto events = Load(files.Path(count));
    HolidayClass& holidays = InstalledHolidays();
    ProgramClock::SetToday(kToday);
    CheckDates(events.get(), 1);
    holidays.CheckDates(1);
    TListBox list;
    for (auto _ : state)
        benchmark::DoNotOptimize(FillReminderList(*events, holidays, &list));
    state.counters["lines"] = list.GetCount();
    ReportPerEvent(state, count);
}

// A dialog transfer's lines put into a list: every line of a Show All refill, the date line
// selected, as the window's first fill hands them over.
void BM_AssignTransfer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto events = Load(files.Path(count));
    HolidayClass& holidays = InstalledHolidays();
    ProgramClock::SetToday(kToday);
    CheckDates(events.get(), 1);
    holidays.CheckDates(1);
    TInitTransfer transfer;
    FillInitTransfer(*events, holidays, &transfer);
    TListBox list;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.Assign(transfer.lboxdata));
    state.counters["lines"] = list.GetCount();
    ReportPerEvent(state, count);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadComputeLines)->Apply(Sizes);
BENCHMARK(BM_Read)->Apply(Sizes);
BENCHMARK(BM_CheckDates)->Apply(Sizes);
BENCHMARK(BM_MakeString)->Apply(Sizes);
BENCHMARK(BM_RefillShowAll)->Apply(Sizes);
BENCHMARK(BM_FillReminderList)->Apply(Sizes);
BENCHMARK(BM_AssignTransfer)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
