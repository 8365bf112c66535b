#pragma once

#include "core/list_box.h"
#include "core/tdate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EventsFile;

// What the event entry dialog shows of one event and gives back: one field per control.
struct TEventTransfer {
    char month_edit[3] = {};
    char day_edit[3] = {};
    char year_edit[5] = {};
    char days_edit[3] = {};
    TComboBoxData type_combo;
    char name_edit[21] = {};
    std::uint16_t check_disable = 0;
    std::uint16_t radio_once = 0;
    std::uint16_t radio_monthly = 0;
    std::uint16_t radio_yearly = 0;
};

constexpr int num_types = 5;
extern const char Type_Names[num_types][15];

// One personal dated event: what the user entered (and events.dat stores) and what the
// occurrence computation works out from it.
class Event {
public:
    Event();
    // The defaults the entry dialog offers for a new event: today's date, yearly, 14 days.
    explicit Event(TEventTransfer* eventdata);

    // Which recurrence holds. Exactly one flag is set in any event the program made; of a
    // damaged record's several flags the first of once, monthly, yearly holds.
    enum class Recurrence { kNone, kOnce, kMonthly, kYearly };
    Recurrence Kind() const {
        return once      ? Recurrence::kOnce
               : monthly ? Recurrence::kMonthly
               : yearly  ? Recurrence::kYearly
                         : Recurrence::kNone;
    }

    void FillBuffer();
    void CopyBuffer();
    int CheckDateValid() const;

    // The line of the reminder list, into buffer of size bytes (200 is plenty); returns its
    // length. With spoken, what a screen reader says for the line is made from the same
    // fields and appended to it: "03/16/1960, Thursday, Ann, age 35, Birthday, 1 day left".
    std::size_t MakeString(char* buffer, std::size_t size, std::string* spoken = nullptr) const;
    // Adds the line of the event setup list to mainlist, with its words; returns its index.
    int AddListRecord(TListBox* mainlist, int sortby);
    // That line (sortby 1: date first, else name first), into buffer of size bytes (80 is
    // plenty), with today deciding whether a one-time event is old; returns its length.
    // With spoken, the line's words from the same fields are appended to it: "03/20/1960,
    // Ann, Yearly, Birthday", "old" after a one-time event past, a monthly event's date as
    // "day 20".
    std::size_t MakeSetupLine(char* buffer, std::size_t size, int sortby, const TDate& today,
                              std::string* spoken = nullptr) const;
    static constexpr std::size_t kSetupLineSize = 80;

    TEventTransfer* edata = nullptr;
    int list_item = -1; // as wide as the setup list can be long
    TDate tempdate = TDate::FromJulnum(0);
    std::uint16_t Day = 0;
    std::uint16_t Month = 0;
    std::uint16_t Year = 0;
    std::int16_t days = 0;
    char type[15] = {};
    char name[21] = {};
    std::int16_t disable = 0;
    std::int16_t once = 0;
    std::int16_t monthly = 0;
    std::int16_t yearly = 0;
    std::int16_t matches_listbox = 0;
    // Both are exact for any distance and any stored year; neither is kept on disk.
    std::int32_t event_age = -1;
    std::int32_t days_left = -1;
    std::int16_t show_event = 0;
    std::int16_t year_blank = 0;
    char day_name[10] = {};
};

// The program's one list of events, in list order, owning them.
class Events {
public:
    Events() { items_.reserve(11); }

    void SetFile(EventsFile* efile) { eventsfile = efile; }

    // Appends at the end; returns non-zero.
    int Add(std::unique_ptr<Event> event);
    int GetItemsInContainer() const { return static_cast<int>(items_.size()); }
    Event* operator[](int index) const { return items_[static_cast<std::size_t>(index)].get(); }
    // Takes the event at index out of the list, closing the gap; null for a bad index.
    std::unique_ptr<Event> Detach(int index);
    void Flush() { items_.clear(); }
    void Reserve(std::size_t count) { items_.reserve(count); }
    // Destroys every event for which drop(event) holds, keeping the order of the rest;
    // returns how many went.
    template <class Pred> int DestroyIf(Pred drop) {
        const auto first =
            std::remove_if(items_.begin(), items_.end(),
                           [&](const std::unique_ptr<Event>& e) { return drop(*e); });
        const int removed = static_cast<int>(items_.end() - first);
        items_.erase(first, items_.end());
        return removed;
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    EventsFile* eventsfile = nullptr;
    std::int16_t file_not_found = 0;

private:
    std::vector<std::unique_ptr<Event>> items_;
};
