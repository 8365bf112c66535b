// The calendar exchange at the sizes users have: exporting 1,000 and 10,000 events (with the
// installed holiday table) to iCalendar, and importing as many from an iCalendar file and
// from a vCard file (each new event checked against the others). Goal: under one second each
// for 10,000. The window's Export of 100,000 events, with the resident memory it adds. Then
// one property line as long as an item may be (4 MB), whose time should grow with its length.

#include "calendar/calendar_exchange.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/crt.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "mixed_events.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

// Fixed, so that each run exports the same occurrences; the one-time meetings, dated 2027 to 2031,
// all lie ahead of it.
const TDate kToday(26, 12, 2026);

// The installed holiday table, every holiday of it switched on.
HolidayClass& Holidays() {
    // Built on the first call and kept until the process ends, so later calls and the other sizes
    // share one table.
    static HolidayClass* table = [] {
        auto* h = new HolidayClass;
        std::ifstream in(QUILLANE_HOLIDAY_TABLE, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        h->Decode(bytes);
        for (int i = 0; i < h->num_holidays; ++i)
            h->Holidays[i].enabled = 1;
        return h;
    }();
    return *table;
}

// One vCard per contact, with the same name and birth date pattern as MakeEvents; card 13 has
// BDAY:19530214. A card takes about 70 characters of the 160.
std::string Cards(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char card[160];
        std::snprintf(card, sizeof card,
                      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Person %05d\r\nBDAY:%04d%02d%02d\r\n"
                      "END:VCARD\r\n",
                      i, 1940 + i % 80, 1 + i % 12, 1 + i % 28);
        text += card;
    }
    return text;
}

void BM_ExportCalendar(benchmark::State& state) {
    ProgramClock::SetToday(kToday);
    const Events events = MakeEvents(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = ExportCalendar(events, Holidays(), kToday, kDefaultExportYears);
        // Using the size keeps the compiler from dropping the export, and the last size is
        // reported beside the time.
        bytes = text.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// Each Arg arrives as state.range(0). Two sizes ten times apart show whether the time grows faster
// than the number of events.
BENCHMARK(BM_ExportCalendar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A field of /proc/self/status in KiB (VmRSS, VmHWM), or -1.
long StatusKib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ':';
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// The window's Export after its file dialog: the text of the events made and written to its
// file at once (ExportCalendar, ReplaceFileAtomically). resident_added_MiB is how far the
// process's most resident memory rose above where it was, the peak reset before each round.
void BM_ExportFile(benchmark::State& state) {
    ProgramClock::SetToday(kToday);
    const Events events = MakeEvents(static_cast<int>(state.range(0)));
    char dir[] = "/tmp/calendar_bench.XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string path = std::string(dir) + "/quillane.ics";
    long grown = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak back to the current
        const long before = StatusKib("VmRSS");
        const std::string text = ExportCalendar(events, Holidays(), kToday, kDefaultExportYears);
        if (!ReplaceFileAtomically(path, text))
            state.SkipWithError("the file was not written");
        bytes = text.size();
        grown = std::max(grown, StatusKib("VmHWM") - before);
    }
    std::remove(path.c_str());
    ::rmdir(dir);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["resident_added_MiB"] = static_cast<double>(grown) / 1024;
}
BENCHMARK(BM_ExportFile)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportIcalendar(benchmark::State& state) {
    ProgramClock::SetToday(kToday);
    const int count = static_cast<int>(state.range(0));
    const Events events = MakeEvents(count);
    HolidayClass none;
    // Without holidays the text holds only the events, so the number imported can be compared with
    // count.
    none.num_holidays = 0;
    const std::string text = ExportCalendar(events, none, kToday, kDefaultExportYears);
    const Events existing;
    for (auto _ : state) {
        const ImportResult result = ImportCalendar(text, existing);
        // An import that lost or merged events would look fast, so a wrong number is reported as
        // an error.
        if (static_cast<int>(result.added.size()) != count)
            state.SkipWithError("not every event was imported");
    }
}
BENCHMARK(BM_ImportIcalendar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ImportVcard(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string text = Cards(count);
    // Empty, so no contact can match one already stored and all of them must be added.
    const Events existing;
    for (auto _ : state) {
        const ImportResult result = ImportCalendar(text, existing);
        if (static_cast<int>(result.added.size()) != count)
            state.SkipWithError("not every contact was imported");
    }
}
BENCHMARK(BM_ImportVcard)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One long property line, up to the import's size limit: an event's SUMMARY in iCalendar
// (shapes 0 and 2) or a contact's FN in vCard (1 and 3), in one piece or folded into lines of
// 75 bytes as calendar programs write it (2 and 3). The time should grow with the line's
// length, not its square.
std::string Folded(const std::string& line, bool fold) {
    if (!fold)
        return line;
    std::string folded;
    for (std::size_t pos = 0; pos < line.size(); pos += 74)
        folded += (pos == 0 ? "" : "\r\n ") + line.substr(pos, 74);
    return folded;
}

std::string LongLineFile(int shape, std::size_t bytes) {
    const std::string value(bytes, 'a');
    const bool fold = shape >= 2;
    if (shape % 2 == 1)
        return "BEGIN:VCARD\r\nVERSION:4.0\r\n" + Folded("FN:" + value, fold) +
               "\r\nBDAY:19600320\r\nEND:VCARD\r\n";
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\n"
           "DTSTART;VALUE=DATE:20270101\r\n" +
           Folded("SUMMARY:" + value, fold) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

void BM_ImportLongLine(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    const auto limit = static_cast<std::size_t>(state.range(1)) * 1024 * 1024;
    // The value's length that makes the file just fit the limit.
    const std::size_t envelope = LongLineFile(shape, 0).size();
    const std::size_t value = (limit - envelope) * (shape >= 2 ? 74 : 77) / 77 - 100;
    const std::string text = LongLineFile(shape, value);
    if (text.size() > kMaxImportBytes)
        state.SkipWithError("the file is larger than the import takes");
    const Events existing;
    for (auto _ : state) {
        const ImportResult result = ImportCalendar(text, existing);
        if (result.added.size() != 1)
            state.SkipWithError("the item was not imported");
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportLongLine)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 4}})
    ->ArgNames({"shape", "MB"})
    ->Unit(benchmark::kMillisecond);

// A file of the import's largest size made of time zones as Outlook writes them (rules from
// 1601 on), each with an event at a time in it, in 2027 or in 3000: libical works a zone's
// offsets out year by year from its first, so the import takes times to UTC in a few zones
// only; this should stay about the time of reading the file.
std::string ManyZonesFile(int year) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    const std::string end = "END:VCALENDAR\r\n";
    for (int i = 0;; ++i) {
        char item[640];
        std::snprintf(
            item, sizeof item,
            "BEGIN:VTIMEZONE\r\nTZID:Zone %d\r\n"
            "BEGIN:STANDARD\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0400\r\n"
            "TZOFFSETTO:-0500\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\n"
            "END:STANDARD\r\n"
            "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0500\r\n"
            "TZOFFSETTO:-0400\r\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\n"
            "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
            "BEGIN:VEVENT\r\nUID:%d\r\nSUMMARY:Call %d\r\n"
            "DTSTART;TZID=Zone %d:%04d0315T230000\r\nDTEND;TZID=Zone %d:%04d0315T233000\r\n"
            "END:VEVENT\r\n",
            i, i, i, i, year, i, year);
        if (text.size() + std::string_view(item).size() + end.size() > kMaxImportBytes)
            break;
        text += item;
    }
    return text + end;
}

void BM_ImportManyZones(benchmark::State& state) {
    const std::string text = ManyZonesFile(static_cast<int>(state.range(0)));
    const Events existing;
    std::size_t added = 0;
    for (auto _ : state) {
        const ImportResult result = ImportCalendar(text, existing);
        if (!result.error.empty())
            state.SkipWithError("the file was refused");
        added = result.added.size();
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["events"] = static_cast<double>(added);
}
BENCHMARK(BM_ImportManyZones)->Arg(2027)->Arg(3000)->Unit(benchmark::kMillisecond);

// One contact's name of the largest size in vCard 2.1's quoted-printable, over soft line
// breaks every 72 bytes as phones write it: the lines are joined in time linear in their sum.
void BM_ImportQuotedPrintableName(benchmark::State& state) {
    std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
    const std::string tail = "\r\nBDAY:19600320\r\nEND:VCARD\r\n";
    while (text.size() + 80 + tail.size() < kMaxImportBytes)
        text += "=C3=BC=C3=BC=C3=BC=C3=BC=C3=BC=C3=BC=C3=BC=C3=BC=C3=BC=C3=BC=C3=BC=C3=BC=\r\n";
    text += "x" + tail;
    const Events existing;
    for (auto _ : state) {
        const ImportResult result = ImportCalendar(text, existing);
        if (result.added.size() != 1)
            state.SkipWithError("the contact was not imported");
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportQuotedPrintableName)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
