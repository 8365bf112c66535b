#include "holidays/holidays.h"

#include "platform/atomic_file.h"
#include "platform/crt.h"
#include "platform/le_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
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

const char* TextAt(const unsigned char* p) {
    return reinterpret_cast<const char*>(p);
}

bool Terminated(const unsigned char* p, std::size_t width) {
    return std::memchr(p, '\0', width) != nullptr;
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
    // The weekday name is worked out afresh before it is shown, so only the definition's
    // text decides whether the record can be trusted.
    text_cut = !Terminated(p + kName, sizeof name) || !Terminated(p + kId, sizeof id) ||
               !Terminated(p + kDescription, sizeof description);
}

void Holiday::Encode(unsigned char* p) const {
    std::memset(p, 0, kSize);
    CopyText(reinterpret_cast<char*>(p + kName), sizeof name, name, sizeof name);
    PutS16(p + kEnabled, enabled);
    PutS16(p + kNotifyDays, notify_days);
    PutS16(p + kType, type);
    PutS16(p + kMonth, month);
    PutS16(p + kDay, day);
    PutS16(p + kWeekOfMonth, week_of_month);
    CopyText(reinterpret_cast<char*>(p + kId), sizeof id, id, sizeof id);
    CopyText(reinterpret_cast<char*>(p + kDescription), sizeof description, description,
             sizeof description);
    PutS16(p + kShowHoliday, show_holiday);
    PutS16(p + kDaysLeft, days_left);
    PutS16(p + kTMonth, t_month);
    PutS16(p + kTDay, t_day);
    PutS16(p + kTYear, t_year);
    CopyText(reinterpret_cast<char*>(p + kDayName), sizeof day_name, day_name, sizeof day_name);
}

HolidayClass::HolidayClass() : Holidays(std::make_unique<Holiday[]>(kCapacity)) {
    ReadFile();
}

void HolidayClass::ReadFile() {
    num_holidays = 0;
    std::FILE* holiday_file = std::fopen(kFileName, "rb");
    if (!holiday_file)
        return;
    std::vector<unsigned char> block(static_cast<std::size_t>(kCapacity) * Holiday::kSize);
    const std::size_t records =
        std::fread(block.data(), Holiday::kSize, static_cast<std::size_t>(kCapacity), holiday_file);
    std::fclose(holiday_file);
    for (std::size_t r = 0; r < records; ++r)
        Holidays[r].Decode(block.data() + r * Holiday::kSize);
    num_holidays = static_cast<int>(records);
}

int HolidayClass::SaveFile() {
    const int count = std::clamp(num_holidays, 0, kCapacity);
    std::string content(static_cast<std::size_t>(count) * Holiday::kSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(content.data());
    for (int i = 0; i < count; ++i)
        Holidays[i].Encode(out + static_cast<std::size_t>(i) * Holiday::kSize);
    return ReplaceFileAtomically(kFileName, content) ? 1 : 0;
}
