// Feeds arbitrary bytes to the program as holidays.dat and drives everything the program does
// with a loaded table: the date rules on a few awkward days, in both modes, the reminder lines
// of what they mark shown, and the rules' helpers on whatever numbers the records hold. Then
// it encodes the table, decodes it again, and insists that every field survived; all of it
// on memory.

#include "core/clock.h"
#include "core/crt.h"
#include "core/le_bytes.h"
#include "fuzz_support.h"
#include "holidays/holidays.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool SameText(std::string_view held, std::string_view raw, std::size_t size) {
    return held == raw.substr(0, size - 1);
}

void CheckDecoded(const Holiday& h, const std::uint8_t* p) {
    Check(Terminated(h.name, sizeof h.name) && Terminated(h.id, sizeof h.id));
    Check(Terminated(h.description, sizeof h.description));
    Check(Terminated(h.day_name, sizeof h.day_name));
    const std::string_view name = RawText(p + 0, 41), id = RawText(p + 53, 9);
    const std::string_view description = RawText(p + 62, 51);
    Check(SameText(TextOf(h.name), name, sizeof h.name));
    Check(SameText(TextOf(h.id), id, sizeof h.id));
    Check(SameText(TextOf(h.description), description, sizeof h.description));
    Check(SameText(TextOf(h.day_name), RawText(p + 123, 10), sizeof h.day_name));
    // Only the id that a special rule reads makes a record untrustworthy.
    Check(h.text_cut == (GetS16(p + 45) == 3 && id.size() == 9));
    Check(h.enabled == GetS16(p + 41) && h.notify_days == GetS16(p + 43));
    Check(h.type == GetS16(p + 45) && h.month == GetS16(p + 47) && h.day == GetS16(p + 49));
    Check(h.week_of_month == GetS16(p + 51) && h.show_holiday == GetS16(p + 113));
    Check(h.days_left == GetS16(p + 115) && h.t_month == GetS16(p + 117));
    Check(h.t_day == GetS16(p + 119) && h.t_year == GetS16(p + 121));
}

void CheckSameDefinition(const Holiday& a, const Holiday& b) {
    Check(TextOf(a.name) == TextOf(b.name) && TextOf(a.id) == TextOf(b.id));
    Check(TextOf(a.description) == TextOf(b.description));
    Check(a.enabled == b.enabled && a.notify_days == b.notify_days && a.type == b.type);
    Check(a.month == b.month && a.day == b.day && a.week_of_month == b.week_of_month);
}

void CheckSameResults(const Holiday& a, const Holiday& b) {
    Check(a.show_holiday == b.show_holiday && a.days_left == b.days_left);
    Check(a.t_month == b.t_month && a.t_day == b.t_day && a.t_year == b.t_year);
    Check(TextOf(a.day_name) == TextOf(b.day_name));
}

// A line cut short by a small buffer must be the start of the whole line. Each buffer is
// allocated at exactly its size so that AddressSanitizer sees a write past its end.
void CheckLine(const HolidayClass& table, int curH) {
    char full[100];
    table.MakeString(full, sizeof full, curH);
    const std::size_t length = strnlen(full, sizeof full);
    // Years from 10000 on take a fifth digit.
    Check(length <= (table.Holidays[curH].t_year < 10000 ? 58u : 59u));
    for (const std::size_t size : {std::size_t{1}, std::size_t{9}, std::size_t{40}}) {
        std::unique_ptr<char[]> cut(new char[size]);
        table.MakeString(cut.get(), size, curH);
        const std::size_t n = strnlen(cut.get(), size);
        Check(n < size && n == std::min(length, size - 1));
        Check(std::memcmp(cut.get(), full, n) == 0);
    }
}

void CheckShown(const HolidayClass& table, int curH, TDate today, int showall) {
    const Holiday& h = table.Holidays[curH];
    Check(h.enabled != 0 && !h.text_cut);
    Check(showall || h.days_left <= h.notify_days);
    // 29 February is at most eight years away. A movable feast is at most a year and the
    // five weeks over which Easter moves.
    Check(h.days_left >= 0 && h.days_left <= 8 * 366);
    const TDate date(static_cast<unsigned>(h.t_day), static_cast<unsigned>(h.t_month),
                     static_cast<unsigned>(h.t_year));
    Check(h.t_year >= 100 && date.IsValid() && date == today + h.days_left);
    Check(TextOf(h.day_name) == TDate::DayName(date.WeekDay()));
    if (h.type == 1)
        Check(h.t_month == h.month && h.t_day == h.day);
    else if (h.type == 2)
        Check(static_cast<int>(date.WeekDay()) == h.day);
    else
        Check(h.type == 3 && h.days_left <= 366 + 35);
    CheckLine(table, curH);
}

void RunOn(HolidayClass* table, TDate today) {
    ProgramClock::SetToday(today);
    for (const int showall : {0, 1}) {
        const std::vector<Holiday> before(table->Holidays.get(),
                                          table->Holidays.get() + table->num_holidays);
        table->CheckDates(showall);
        for (int curH = 0; curH < table->num_holidays; ++curH) {
            const Holiday& h = table->Holidays[curH];
            const Holiday& was = before[static_cast<std::size_t>(curH)];
            CheckSameDefinition(h, was);
            if (h.show_holiday) {
                Check(h.show_holiday == 1);
                CheckShown(*table, curH, today, showall);
                continue;
            }
            Check(h.t_month == was.t_month && h.t_day == was.t_day && h.t_year == was.t_year);
            Check(TextOf(h.day_name) == TextOf(was.day_name));
            // Under show-all a record goes unshown only when no date was found for it.
            if (showall || !h.enabled || h.text_cut)
                Check(h.days_left == was.days_left);
        }
    }
}

// The rules' helpers on the raw numbers of a record, whatever they are.
void RunHelpers(HolidayClass* table, int curH) {
    const Holiday& h = table->Holidays[curH];
    TDate date;
    table->WeekDayCalc(h.week_of_month, h.day, h.month, h.t_year, &date);
    if (date.IsValid()) {
        Check(static_cast<int>(date.WeekDay()) == h.day);
        const int month = static_cast<int>(date.Month());
        Check(month == h.month || (h.week_of_month == 5 && month == h.month % 12 + 1));
    }
    Easter(h.t_year, &date);
    Check(date.IsValid() == (h.t_year >= 100) && (!date.IsValid() || date.WeekDay() == 7));
    Victoria(h.t_year, &date);
    Check(!date.IsValid() || (date.WeekDay() == 1 && date.Month() == 5));
    const TDate mark(1, 1, 2000);
    date = mark;
    if (!table->CheckSpecial(curH, &date, h.t_year))
        Check(date == mark);
    else
        Check(date.IsValid() && h.t_year >= 100);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes are decoded in memory, as the reader decodes what it reads. The fuzzer's
    // working directory holds no holidays.dat, so the constructor's read finds nothing.
    auto table = std::make_unique<HolidayClass>();
    table->Decode({reinterpret_cast<const char*>(data), size});
    const std::size_t records = std::min<std::size_t>(size / Holiday::kSize, 100);
    Check(static_cast<std::size_t>(table->num_holidays) == records);
    for (std::size_t i = 0; i < records; ++i)
        CheckDecoded(table->Holidays[i], data + i * Holiday::kSize);

    // A plain day, a leap day, the last day of a year, a day from which 29 February is eight
    // years off, and the first and last days the date type holds.
    for (const TDate today : {TDate(15, 3, 1995), TDate(29, 2, 2024), TDate(31, 12, 2026),
                              TDate(1, 3, 2096), TDate(1, 1, 100), TDate(31, 12, 32767)})
        RunOn(table.get(), today);
    for (int curH = 0; curH < table->num_holidays; ++curH)
        RunHelpers(table.get(), curH);

    const std::string saved = table->Encode();
    Check(saved.size() == records * Holiday::kSize);
    HolidayClass again;
    again.Decode(saved);
    Check(again.num_holidays == table->num_holidays);
    for (int i = 0; i < table->num_holidays; ++i) {
        CheckSameDefinition(again.Holidays[i], table->Holidays[i]);
        CheckSameResults(again.Holidays[i], table->Holidays[i]);
        // The rules change no definition, so every definition is saved byte for byte as
        // read, and a record that could not be trusted still cannot.
        const std::size_t at = static_cast<std::size_t>(i) * Holiday::kSize;
        Check(std::memcmp(saved.data() + at, data + at, 113) == 0);
        Check(again.Holidays[i].text_cut == table->Holidays[i].text_cut);
    }
    Check(again.Encode() == saved);

    ProgramClock::SetToday(std::nullopt);
    return 0;
}
