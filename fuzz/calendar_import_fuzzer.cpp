// Feeds arbitrary bytes to the calendar import as an iCalendar or vCard file (the input picks
// which by its first BEGIN line), then checks every event it would add as the entry dialog
// would, and that exporting those events and importing the result again adds nothing: each
// comes back as the same event.

#include "calendar/calendar_exchange.h"
#include "core/clock.h"
#include "core/crt.h"
#include "events/events.h"
#include "fuzz_support.h"
#include "holidays/holidays.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void CheckEvent(const Event& e) {
    Check((e.once != 0) + (e.monthly != 0) + (e.yearly != 0) == 1);
    Check(e.days >= 0 && e.days <= 99);
    Check(e.Day >= 1 && e.Day <= 31);
    const std::string_view name = TextOf(e.name);
    Check(!name.empty() && name.front() != ' ' && name.back() != ' ');
    for (const char c : name)
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    bool known_type = false;
    for (const auto& type : Type_Names)
        known_type = known_type || TextOf(e.type) == type;
    Check(known_type);
    if (e.once)
        Check(!e.year_blank && TDate(e.Day, e.Month, e.Year).IsValid());
    if (e.yearly) {
        Check(e.Month >= 1 && e.Month <= 12);
        Check(e.year_blank ? e.Year == 0 : TDate(e.Day, e.Month, e.Year).IsValid());
    }
    if (e.monthly)
        Check(e.Month == 0 && e.Year == 0 && e.year_blank);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        ProgramClock::SetToday(TDate(26, 12, 2026));
        return true;
    }();
    (void)once;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Events none;
    ImportResult result = ImportCalendar(input, none);
    const std::string summary = ImportSummary(result);
    Check(!summary.empty() && summary.back() != '\n');
    if (!result.error.empty()) {
        Check(result.added.empty() && result.skipped.empty() && result.changed.empty());
        return 0;
    }
    for (const auto& event : result.added)
        CheckEvent(*event);

    Events added;
    const std::size_t count = result.added.size();
    Check(AddImported(&result, &added) == static_cast<int>(count));
    static HolidayClass no_holidays;
    no_holidays.num_holidays = 0;
    const std::string exported = ExportCalendar(added, no_holidays, TDate(26, 12, 2026), 10);
    const ImportResult again = ImportCalendar(exported, added);
    Check(again.error.empty());
    Check(again.added.empty() && again.skipped.empty());
    Check(again.duplicates == static_cast<int>(count));
    return 0;
}
