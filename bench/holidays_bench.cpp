// What recomputing a full holiday table costs: 100 records, every one switched on, taken
// from the installed table (its rules repeated to fill the table).

#include "core/clock.h"
#include "holidays/holidays.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

HolidayClass& FullTable() {
    static HolidayClass* table = [] {
        std::ifstream in(QUILLANE_HOLIDAY_TABLE, std::ios::binary);
        const std::string installed{std::istreambuf_iterator<char>(in), {}};
        const std::size_t records = installed.size() / Holiday::kSize;
        if (records == 0) {
            std::fprintf(stderr, "no holiday table at %s\n", QUILLANE_HOLIDAY_TABLE);
            std::exit(1);
        }
        auto* t = new HolidayClass; // reads nothing here: no holidays.dat in the working directory
        t->num_holidays = HolidayClass::kCapacity;
        for (int i = 0; i < HolidayClass::kCapacity; ++i) {
            const std::size_t r = static_cast<std::size_t>(i) % records;
            t->Holidays[i].Decode(
                reinterpret_cast<const unsigned char*>(installed.data() + r * Holiday::kSize));
            t->Holidays[i].enabled = 1;
        }
        return t;
    }();
    return *table;
}

void BM_HolidayCheckDates(benchmark::State& state) {
    HolidayClass& table = FullTable();
    ProgramClock::SetToday(TDate(13, 4, 2025));
    const int showall = static_cast<int>(state.range(0));
    for (auto _ : state) {
        table.CheckDates(showall);
        benchmark::DoNotOptimize(table.Holidays[0].days_left);
    }
    state.SetItemsProcessed(state.iterations() * HolidayClass::kCapacity);
}

BENCHMARK(BM_HolidayCheckDates)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
