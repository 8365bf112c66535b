#include "holidays/holidays.h"

#include "core/atomic_file.h"
#include "core/crt.h"
#include "core/le_bytes.h"
#include "core/regular_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr char kFileName[] = "holidays.dat";

// Offsets of the fields in a record.
enum : std::size_t {
    kName = 0,
    kEnabled = 41,
    kNotifyDays = 43,
    kType = 45,
    kMonth = 47,
    kDay = 49,
    kWeekOfMonth = 51,
    kId = 53,
    kDescription = 62,
    kShowHoliday = 113,
    kDaysLeft = 115,
    kTMonth = 117,
    kTDay = 119,
    kTYear = 121,
    kDayName = 123,
};

// Each field ends where the next begins, and the last at the record's end.
static_assert(kName + sizeof Holiday::name == kEnabled);
static_assert(kEnabled + 2 == kNotifyDays && kNotifyDays + 2 == kType && kType + 2 == kMonth &&
              kMonth + 2 == kDay && kDay + 2 == kWeekOfMonth && kWeekOfMonth + 2 == kId);
static_assert(kId + sizeof Holiday::id == kDescription);
static_assert(kDescription + sizeof Holiday::description == kShowHoliday);
static_assert(kShowHoliday + 2 == kDaysLeft && kDaysLeft + 2 == kTMonth && kTMonth + 2 == kTDay &&
              kTDay + 2 == kTYear && kTYear + 2 == kDayName);
static_assert(kDayName + sizeof Holiday::day_name == Holiday::kSize);

const char* TextAt(const unsigned char* p) {
    return reinterpret_cast<const char*>(p);
}

bool Terminated(const unsigned char* p, std::size_t width) {
    return std::memchr(p, '\0', width) != nullptr;
}

// A text field of the record: the stored bytes when the text is still the one read from them
// (which holds at most width - 1 of their characters), else the text and zero bytes.
template <std::size_t N>
void PutText(unsigned char* p, const char (&field)[N], const unsigned char* stored) {
    if (stored) {
        char as_read[N];
        CopyText(as_read, N, TextAt(stored), N);
        if (TextOf(as_read) == TextOf(field)) {
            std::memcpy(p, stored, N);
            return;
        }
    }
    CopyText(reinterpret_cast<char*>(p), N, field, N);
}

} // namespace

void Holiday::Decode(const unsigned char* p) {
    CopyText(name, sizeof name, TextAt(p + kName), sizeof name);
    enabled = GetS16(p + kEnabled);
    notify_days = GetS16(p + kNotifyDays);
    type = GetS16(p + kType);
    month = GetS16(p + kMonth);
    day = GetS16(p + kDay);
    week_of_month = GetS16(p + kWeekOfMonth);
    CopyText(id, sizeof id, TextAt(p + kId), sizeof id);
    CopyText(description, sizeof description, TextAt(p + kDescription), sizeof description);
    show_holiday = GetS16(p + kShowHoliday);
    days_left = GetS16(p + kDaysLeft);
    t_month = GetS16(p + kTMonth);
    t_day = GetS16(p + kTDay);
    t_year = GetS16(p + kTYear);
    CopyText(day_name, sizeof day_name, TextAt(p + kDayName), sizeof day_name);
    // Only a text that the date rules read decides whether the record can be trusted: the
    // names, descriptions and weekday names are only shown, and the id of a record of
    // another rule kind is carried along unread.
    text_cut = type == 3 && !Terminated(p + kId, sizeof id);
    std::memcpy(stored, p, kSize);
    has_stored = true;
}

void Holiday::Encode(unsigned char* p) const {
    const unsigned char* was = has_stored ? stored : nullptr;
    const auto at = [was](std::size_t offset) { return was ? was + offset : nullptr; };
    if (was)
        std::memcpy(p, was, kSize);
    else
        std::memset(p, 0, kSize);
    PutText(p + kName, name, at(kName));
    PutS16(p + kEnabled, enabled);
    PutS16(p + kNotifyDays, notify_days);
    PutS16(p + kType, type);
    PutS16(p + kMonth, month);
    PutS16(p + kDay, day);
    PutS16(p + kWeekOfMonth, week_of_month);
    PutText(p + kId, id, at(kId));
    PutText(p + kDescription, description, at(kDescription));
    PutS16(p + kShowHoliday, show_holiday);
    PutS16(p + kDaysLeft, days_left);
    PutS16(p + kTMonth, t_month);
    PutS16(p + kTDay, t_day);
    PutS16(p + kTYear, t_year);
    PutText(p + kDayName, day_name, at(kDayName));
}

HolidayClass::HolidayClass()
    // Only the first 100 records are ever used; the rest is not read.
    : DataFile(kFileName, {static_cast<std::uint64_t>(kCapacity) * Holiday::kSize, false}),
      Holidays(std::make_unique<Holiday[]>(kCapacity)) {
    ReadFile();
}

void HolidayClass::Decode(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t records =
        std::min(bytes.size() / Holiday::kSize, static_cast<std::size_t>(kCapacity));
    for (std::size_t r = 0; r < records; ++r)
        Holidays[r].Decode(p + r * Holiday::kSize);
    num_holidays = static_cast<int>(records);
}

std::string HolidayClass::Encode() const {
    const int count = std::clamp(num_holidays, 0, kCapacity);
    std::string content(static_cast<std::size_t>(count) * Holiday::kSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(content.data());
    for (int i = 0; i < count; ++i)
        Holidays[i].Encode(out + static_cast<std::size_t>(i) * Holiday::kSize);
    return content;
}

namespace {

bool SameName(const Holiday& a, const Holiday& b) {
    return std::strcmp(a.name, b.name) == 0;
}

bool SameHoliday(const Holiday& a, const Holiday& b) {
    return SameName(a, b) && a.type == b.type && a.month == b.month && a.day == b.day &&
           a.week_of_month == b.week_of_month && std::strcmp(a.id, b.id) == 0;
}

} // namespace

void HolidayClass::ReadFile() {
    num_holidays = 0;
    std::string bytes;
    if (Read(&bytes))
        Decode(bytes);
}

int HolidayClass::MergeHolidayChanges(std::string_view theirs) {
    const int mine_count = std::clamp(num_holidays, 0, kCapacity);
    const std::vector<Holiday> mine(Holidays.get(), Holidays.get() + mine_count);
    Decode(theirs);
    std::vector<bool> taken(static_cast<std::size_t>(num_holidays), false);
    // The same holiday in theirs: at the same place when it is still there, else the first
    // not yet matched by its rule, else by its name.
    const auto find = [&](const Holiday& was, int place) {
        if (place < num_holidays && !taken[static_cast<std::size_t>(place)] &&
            SameHoliday(Holidays[place], was))
            return place;
        for (const auto same : {SameHoliday, SameName})
            for (int i = 0; i < num_holidays; ++i)
                if (!taken[static_cast<std::size_t>(i)] && same(Holidays[i], was))
                    return i;
        return -1;
    };
    int applied = 0;
    for (int r = 0; r < mine_count; ++r) {
        const Holiday& changed = mine[static_cast<std::size_t>(r)];
        Holiday was;
        if (changed.has_stored)
            was.Decode(changed.stored);
        else
            was = changed;
        const int i = find(was, r);
        if (i < 0)
            continue;
        taken[static_cast<std::size_t>(i)] = true;
        if (changed.enabled != was.enabled) {
            Holidays[i].enabled = changed.enabled;
            ++applied;
        }
        if (changed.notify_days != was.notify_days) {
            Holidays[i].notify_days = changed.notify_days;
            ++applied;
        }
    }
    return applied;
}

namespace {

// The table as the protocol sees it.
class HolidaysFormat : public DataFileFormat {
public:
    explicit HolidaysFormat(HolidayClass* table) : table_(table) {}
    std::string Encode() override { return table_->Encode(); }
    bool ChangedSince(std::string_view base) override {
        const std::size_t whole = std::min(base.size() / Holiday::kSize,
                                           static_cast<std::size_t>(HolidayClass::kCapacity));
        return Encode() != base.substr(0, whole * Holiday::kSize);
    }
    void Take(std::string_view bytes) override { table_->Decode(bytes); }
    void Merge(std::string_view /*base*/, std::string_view theirs) override {
        // Each record's own bytes as read are its base.
        table_->MergeHolidayChanges(theirs);
    }
    // What is saved is the base of the next merge, record by record too.
    void Saved(std::string_view bytes) override { table_->Decode(bytes); }

private:
    HolidayClass* table_;
};

} // namespace

bool HolidayClass::Reload() {
    HolidaysFormat format(this);
    return DataFile::Reload(format);
}

int HolidayClass::SaveFile() {
    return SaveFile(PosixFileWriter());
}

int HolidayClass::SaveFile(FileWriter& writer) {
    HolidaysFormat format(this);
    return Save(format, writer) ? 1 : 0;
}
