// Feeds arbitrary bytes to the program as events.dat and drives everything the program does
// with a loaded list: the occurrence computation on a few awkward days, the reminder and
// setup list lines, the entry dialog's buffers and the removal of past one-time events.
// Then it encodes the list and decodes it again, and insists that every stored field
// survived. All of it on memory: the file side only adds the reading and writing of bytes.

#include "core/clock.h"
#include "core/crt.h"
#include "core/le_bytes.h"
#include "events/events.h"
#include "fuzz_support.h"
#include "holidays/holidays.h"
#include "reminders/reminder_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An empty holiday table, so that the reminder list holds the events alone.
const HolidayClass& NoHolidays() {
    static HolidayClass table = [] {
        HolidayClass h;
        h.num_holidays = 0;
        return h;
    }();
    return table;
}

// What a loaded event must hold of its record: the numbers as they are, and the text up to
// its terminator, cut to what the event's array holds with a terminator of its own.
void CheckDecoded(const Event& e, const std::uint8_t* p) {
    Check(e.Month == GetU16(p + 0));
    Check(e.Day == GetU16(p + 2));
    Check(e.Year == GetU16(p + 4));
    Check(e.days == GetS16(p + 6));
    Check(e.disable == GetS16(p + 44));
    Check(e.monthly == GetS16(p + 46));
    Check(e.yearly == GetS16(p + 48));
    Check(e.year_blank == GetS16(p + 50));
    Check(Terminated(e.name, sizeof e.name) && Terminated(e.type, sizeof e.type));
    const std::string_view name = RawText(p + 8, 21), type = RawText(p + 29, 15);
    Check(TextOf(e.name) == name.substr(0, sizeof e.name - 1));
    Check(TextOf(e.type) == type.substr(0, sizeof e.type - 1));
}

// Every stored field; the rest is worked out again on each computation.
void CheckSameStored(const Event& a, const Event& b) {
    Check(a.Day == b.Day && a.Month == b.Month && a.Year == b.Year && a.days == b.days);
    Check(TextOf(a.name) == TextOf(b.name) && TextOf(a.type) == TextOf(b.type));
    Check(a.disable == b.disable && a.monthly == b.monthly && a.yearly == b.yearly);
    Check(a.year_blank == b.year_blank && a.once == b.once);
}

// The buffers a line is made into: each allocated at exactly its size so that
// AddressSanitizer sees a write past its end. Made once for all lines of an input (a fresh
// allocation for each line took a tenth of the time); filled with a byte that is no
// terminator before each line, so that a missing terminator shows as it would in new memory.
struct LineBuffers {
    static constexpr std::size_t kFull = 200;
    static constexpr std::size_t kCuts[] = {1, 7, 33};
    std::unique_ptr<char[]> full{new char[kFull]};
    std::unique_ptr<char[]> cut[std::size(kCuts)] = {std::unique_ptr<char[]>(new char[kCuts[0]]),
                                                     std::unique_ptr<char[]>(new char[kCuts[1]]),
                                                     std::unique_ptr<char[]>(new char[kCuts[2]])};
};

// A line cut short by a small buffer must be the start of the whole line.
void CheckLine(const Event& e, LineBuffers& buffers) {
    char* full = buffers.full.get();
    std::memset(full, 'x', LineBuffers::kFull);
    e.MakeString(full, LineBuffers::kFull);
    const std::size_t length = strnlen(full, LineBuffers::kFull);
    Check(length < LineBuffers::kFull);
    for (std::size_t i = 0; i < std::size(LineBuffers::kCuts); ++i) {
        const std::size_t size = LineBuffers::kCuts[i];
        char* cut = buffers.cut[i].get();
        std::memset(cut, 'x', size);
        e.MakeString(cut, size);
        const std::size_t n = strnlen(cut, size);
        Check(n < size && n == std::min(length, size - 1));
        Check(std::memcmp(cut, full, n) == 0);
    }
}

void CheckSorted(const TListBox& list) {
    for (int i = 1; i < list.GetCount(); ++i)
        Check(CompareListText(list.GetString(i - 1), list.GetString(i)) <= 0);
}

template <std::size_t N> void Unterminate(char (&edit)[N]) {
    std::memset(edit, 'x', N);
}

// The entry dialog's round: show the event in the dialog, validate, take it back. Done on a
// copy, which then joins the list so that what the dialog makes is written out too. One set
// of dialog buffers serves every event of an input; its edits are filled with a byte that is
// no terminator first, so that an edit the event leaves unwritten shows.
std::unique_ptr<Event> EditCopy(const Event& e, TEventTransfer& transfer) {
    Unterminate(transfer.month_edit);
    Unterminate(transfer.day_edit);
    Unterminate(transfer.year_edit);
    Unterminate(transfer.days_edit);
    Unterminate(transfer.name_edit);
    auto copy = std::make_unique<Event>(e);
    copy->edata = &transfer;
    copy->FillBuffer();
    Check(Terminated(transfer.month_edit, sizeof transfer.month_edit));
    Check(Terminated(transfer.day_edit, sizeof transfer.day_edit));
    Check(Terminated(transfer.year_edit, sizeof transfer.year_edit));
    Check(Terminated(transfer.days_edit, sizeof transfer.days_edit));
    Check(Terminated(transfer.name_edit, sizeof transfer.name_edit));
    const int valid = copy->CheckDateValid();
    Check(valid == 0 || valid == 1);
    copy->CopyBuffer();
    copy->edata = nullptr;
    return copy;
}

void RunOn(Events* events, TDate today, std::vector<std::unique_ptr<Event>>* edited,
           LineBuffers& buffers) {
    ProgramClock::SetToday(today);
    // What a due event's line is made of besides its stored fields, as the plain pass left it.
    struct Computed {
        std::int32_t days_left, event_age;
        std::uint16_t month, year;
        std::string day_name;
    };
    std::vector<std::optional<Computed>> due_plain(
        static_cast<std::size_t>(events->GetItemsInContainer()));
    for (const int showall : {0, 1}) {
        CheckDates(events, showall);
        int due = 0;
        for (std::size_t i = 0; i < due_plain.size(); ++i) {
            const Event& e = *(*events)[static_cast<int>(i)];
            if (!showall) {
                if (e.show_event)
                    due_plain[i] = Computed{e.days_left, e.event_age, e.Month, e.Year,
                                            std::string(TextOf(e.day_name))};
            } else if (due_plain[i]) {
                // Show All computes a due event alike, so its line is the same and is
                // checked once, here, where every enabled event shows.
                const Computed& plain = *due_plain[i];
                Check(e.show_event && e.days_left == plain.days_left &&
                      e.event_age == plain.event_age && e.Month == plain.month &&
                      e.Year == plain.year && TextOf(e.day_name) == plain.day_name);
            }
            if (!e.show_event)
                continue;
            ++due;
            Check(!e.disable);
            Check(showall || e.days_left <= e.days);
            if (showall)
                CheckLine(e, buffers);
        }
        TListBox reminders;
        FillReminderList(*events, NoHolidays(), &reminders);
        Check(reminders.GetCount() == due + 1);
        CheckSorted(reminders);
    }

    // The setup list as the dialog opens it (one sort), then as Add puts one line in: each
    // event's list_item names its own line, and a line added later lands in order.
    for (const int sortby : {1, 2}) {
        TListBox setup;
        FillSetupList(events, &setup, sortby, nullptr);
        Check(setup.GetCount() == events->GetItemsInContainer());
        constexpr int kLooked = 8, kAdded = 8;
        char line[Event::kSetupLineSize];
        for (int i = 0; i < events->GetItemsInContainer(); ++i) {
            const Event& e = *(*events)[i];
            Check(e.list_item >= 0 && e.list_item < setup.GetCount());
            if (i >= kLooked)
                continue;
            const std::size_t n = e.MakeSetupLine(line, sizeof line, sortby, today);
            Check(setup.GetString(e.list_item) == std::string_view(line, n));
        }
        for (int i = 0; i < std::min(kAdded, events->GetItemsInContainer()); ++i) {
            const int index = (*events)[i]->AddListRecord(&setup, sortby);
            Check(index >= 0 && index < setup.GetCount());
        }
        // Adding only inserts, so the lines of the fill are in order if the whole list is.
        CheckSorted(setup);
    }

    TEventTransfer transfer;
    for (const auto& type_name : Type_Names)
        transfer.type_combo.AddString(type_name);
    for (const auto& e : *events)
        edited->push_back(EditCopy(*e, transfer));

    const int before = events->GetItemsInContainer();
    const int removed = DeleteOld(events);
    Check(removed == before - events->GetItemsInContainer());
    for (const auto& e : *events)
        Check(e->Kind() != Event::Recurrence::kOnce || !(TDate(e->Day, e->Month, e->Year) < today));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The file's bytes are decoded in memory, as the reader decodes what it reads.
    EventsFile file("events.dat");
    Events events;
    events.SetFile(&file);
    file.Decode({reinterpret_cast<const char*>(data), size}, &events);
    Check(static_cast<std::size_t>(events.GetItemsInContainer()) == size / EventFileStruct::kSize);
    for (int i = 0; i < events.GetItemsInContainer(); ++i)
        CheckDecoded(*events[i], data + static_cast<std::size_t>(i) * EventFileStruct::kSize);

    std::vector<std::unique_ptr<Event>> edited;
    LineBuffers buffers;
    // One of a plain day, a leap day (monthly and yearly events of day 29..31 land on month
    // ends) and the last day of a year (next occurrences fall in the next year), chosen by the
    // input's length, so that every day is tried without each input paying for all three.
    const TDate days[] = {TDate(15, 3, 1995), TDate(29, 2, 2024), TDate(31, 12, 2026)};
    RunOn(&events, days[size % std::size(days)], &edited, buffers);
    for (auto& e : edited)
        events.Add(std::move(e));

    // CheckDates moves the month and year of monthly events on, so the list as it now is in
    // memory is what the file must give back.
    const std::string written = file.Encode(events);
    Check(written.size() ==
          static_cast<std::size_t>(events.GetItemsInContainer()) * EventFileStruct::kSize);
    Events again;
    file.Decode(written, &again);
    Check(again.GetItemsInContainer() == events.GetItemsInContainer());
    for (int i = 0; i < events.GetItemsInContainer(); ++i)
        CheckSameStored(*events[i], *again[i]);
    // A second encoding of what was read back is the same bytes.
    Check(file.Encode(again) == written);

    ProgramClock::SetToday(std::nullopt);
    return 0;
}
