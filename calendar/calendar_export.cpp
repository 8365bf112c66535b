#include "calendar/calendar_exchange.h"
#include "calendar/ical_support.h"

#include "core/cp1252.h"
#include "core/crt.h"
#include "events/event.h"
#include "holidays/holidays.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// An all-day date as libical holds it.
icaltimetype DateOf(TDate day) {
    icaltimetype t = icaltime_null_date();
    t.year = static_cast<int>(day.Year());
    t.month = static_cast<int>(day.Month());
    t.day = static_cast<int>(day.DayOfMonth());
    return t;
}

// How many items of each identity an export has numbered so far, by the identity's hash: the
// texts themselves would take some 12 MB at 100,000 events. Two identities of one hash share
// the numbers, so that their UIDs still differ.
using CopyCounts = std::unordered_map<std::uint64_t, int>;

// The UID of a record from its identifying text; the n-th copy of the same text gets its own.
std::string MakeUid(const std::string& identity, CopyCounts* seen, bool holiday) {
    const std::uint64_t hash = Fnv1a(identity);
    const int copy = (*seen)[hash]++;
    char uid[80];
    std::snprintf(uid, sizeof uid, "%016llx-%d%s", static_cast<unsigned long long>(hash), copy,
                  holiday ? kHolidayUidEnd : "-event@quillane");
    return uid;
}

short EncodeWeekday(int monday_based, int position) {
    // libical counts weekdays from Sunday = 1; the program from Monday = 1.
    const int weekday = monday_based % 7 + 1;
    const int encoded = (position < 0 ? -position : position) * 8 + weekday;
    return static_cast<short>(position < 0 ? -encoded : encoded);
}

// A display alarm at 9:00 days before an all-day start (a start at midnight): the alarm a
// phone's own "days before (9 AM)" writes, -P13DT15H for 14 days; PT9H on the day itself.
void AddAlarm(icalcomponent* event, int days, const std::string& text) {
    icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype trigger = {};
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    if (days > 0) {
        trigger.duration.is_neg = 1;
        trigger.duration.days = static_cast<unsigned>(days - 1);
        trigger.duration.hours = 15;
    } else {
        trigger.duration.hours = 9;
    }
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_property(alarm, icalproperty_new_description(text.c_str()));
    icalcomponent_add_component(event, alarm);
}

// The alarms of an item: at the notice days, when there are any, and on the day.
void AddAlarms(icalcomponent* event, int days, const std::string& text) {
    if (days > 0)
        AddAlarm(event, days, text);
    AddAlarm(event, 0, text);
}

icalcomponent* NewEvent(const std::string& uid, const icaltimetype& stamp, TDate start,
                        const std::string& summary, const std::string& category) {
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(event, icalproperty_new_dtstart(DateOf(start)));
    icalcomponent_add_property(event, icalproperty_new_summary(summary.c_str()));
    icalcomponent_add_property(event, icalproperty_new_categories(category.c_str()));
    icalcomponent_add_property(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    return event;
}

icalrecurrencetype Rule(icalrecurrencetype_frequency freq) {
    icalrecurrencetype rule;
    icalrecurrencetype_clear(&rule);
    rule.freq = freq;
    return rule;
}

icaltimetype StampOf(std::int64_t seconds) {
    return icaltime_from_timet_with_zone(static_cast<time_t>(seconds), 0,
                                         icaltimezone_get_utc_timezone());
}

// The text that identifies a record for its UID in an export: its recurrence, date, name and
// type.
std::string IdentityOf(const Event& e) {
    const Event::Recurrence kind = e.Kind();
    char fields[64];
    std::snprintf(fields, sizeof fields, "%d/%u/%u/%u/%d/", static_cast<int>(kind), e.Day,
                  kind == Event::Recurrence::kMonthly ? 0u : e.Month,
                  kind == Event::Recurrence::kMonthly ? 0u : e.Year, e.year_blank);
    return fields + std::string(TextOf(e.name)) + '/' + std::string(TextOf(e.type));
}

// The event's VEVENT: its own first date and rule, none of them from today; null when its
// record holds no date that any year has.
IcalComponent EventComponent(const Event& e, const std::string& uid, const icaltimetype& stamp) {
    const std::string name = Cp1252ToUtf8(TextOf(e.name));
    const std::string type = Cp1252ToUtf8(TextOf(e.type));
    const Event::Recurrence kind = e.Kind();

    TDate start = TDate::FromJulnum(0);
    icalrecurrencetype rule = Rule(ICAL_NO_RECURRENCE);
    bool year_less = false;
    if (kind == Event::Recurrence::kOnce) {
        start = TDate(e.Day, e.Month, e.Year);
    } else if (kind == Event::Recurrence::kMonthly) {
        // Months without the day have no occurrence, as in the list: the rule's own reading
        // of an invalid day (RFC 5545, 3.3.10) skips them too. January has every day.
        if (e.Day < 1 || e.Day > 31)
            return nullptr;
        start = TDate(e.Day, 1, kYearLessStartYear);
        rule = Rule(ICAL_MONTHLY_RECURRENCE);
        rule.by_month_day[0] = static_cast<short>(e.Day);
    } else if (kind == Event::Recurrence::kYearly) {
        if (e.Day < 1 || e.Day > 31 || e.Month < 1 || e.Month > 12)
            return nullptr;
        year_less = e.year_blank != 0;
        // A day that some years' month lacks (29 February, 31 April of an event without a
        // year) is listed on that month's last day: so is the rule's.
        const bool beyond_short_month = e.Day > TDate::DaysInMonth(e.Month, 2001);
        const unsigned year = year_less ? kYearLessStartYear : TDate::FullYear(e.Year);
        const unsigned last = TDate::DaysInMonth(e.Month, year);
        start = TDate(std::min<unsigned>(e.Day, last), e.Month, year);
        rule = Rule(ICAL_YEARLY_RECURRENCE);
        rule.by_month[0] = static_cast<short>(e.Month);
        rule.by_month_day[0] = static_cast<short>(beyond_short_month ? -1 : e.Day);
    }
    if (!start.IsValid())
        return nullptr;

    IcalComponent event(NewEvent(uid, stamp, start, name, type));
    if (rule.freq != ICAL_NO_RECURRENCE)
        icalcomponent_add_property(event.get(), icalproperty_new_rrule(rule));
    if (year_less) {
        // The start's year is only a year that has the date: the record has none, and no age.
        icalproperty* no_year = icalproperty_new_x("1");
        icalproperty_set_x_name(no_year, kNoYearProperty);
        icalcomponent_add_property(event.get(), no_year);
    }
    AddAlarms(event.get(), e.days, name);
    return event;
}

// An empty calendar with the properties every file of the program begins with.
IcalComponent NewCalendar(const char* prodid) {
    IcalComponent calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(prodid));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    return calendar;
}

// An item's PRODID has no version, so that a new version of the program changes no item.
constexpr char kItemProdid[] = "-//Quillane//Quillane//EN";
constexpr char kExportProdid[] = "-//Quillane//Quillane " QUILLANE_VERSION "//EN";

// The holiday's VEVENT: by its yearly rule from a fixed year, or its dates from today's year
// on; null when it has none (a rule no year satisfies).
IcalComponent HolidayComponent(HolidayClass& holidays, int index, TDate today, int years,
                               const icaltimetype& stamp, CopyCounts* seen) {
    const Holiday& h = holidays.Holidays[index];
    const std::string name = Cp1252ToUtf8(TextOf(h.name));
    char fields[64];
    std::snprintf(fields, sizeof fields, "%d/%d/%d/%d/", h.type, h.month, h.day, h.week_of_month);
    const std::string identity =
        fields + std::string(TextOf(h.id)) + '/' + std::string(TextOf(h.name));
    const int first_year = static_cast<int>(today.Year());

    // Fixed dates and the first to fourth or last weekday repeat by a yearly rule; the rest (a
    // 5th weekday, which the program moves into the next month when the month lacks it, and
    // the special rules) are listed date by date, computed by the program's own rules.
    icalrecurrencetype rule = Rule(ICAL_YEARLY_RECURRENCE);
    std::vector<TDate> dates;
    const bool by_rule =
        (h.type == 1 && h.day >= 1 && h.day <= 31) ||
        (h.type == 2 && h.day >= 1 && h.day <= 7 &&
         (h.week_of_month == -1 || (h.week_of_month >= 1 && h.week_of_month <= 4)));
    if (by_rule && h.month >= 1 && h.month <= 12) {
        rule.by_month[0] = h.month;
        if (h.type == 1)
            rule.by_month_day[0] = h.day;
        else
            rule.by_day[0] = EncodeWeekday(h.day, h.week_of_month);
        // The first year from a fixed one that has the date (29 February waits for a leap
        // year), so that the item does not move with today.
        for (int year = kYearLessStartYear; year <= kYearLessStartYear + 8 && dates.empty();
             ++year) {
            TDate date = TDate::FromJulnum(0);
            if (h.type == 1)
                date = TDate(static_cast<unsigned>(h.day), static_cast<unsigned>(h.month),
                             static_cast<unsigned>(year));
            else
                holidays.WeekDayCalc(h.week_of_month, h.day, h.month, year, &date);
            if (date.IsValid())
                dates.push_back(date);
        }
    } else {
        rule.freq = ICAL_NO_RECURRENCE;
        for (int year = first_year; year < first_year + years; ++year) {
            TDate date = TDate::FromJulnum(0);
            if (h.type == 2)
                holidays.WeekDayCalc(h.week_of_month, h.day, h.month, year, &date);
            else if (h.type == 3 && !holidays.CheckSpecial(index, &date, year))
                date = TDate::FromJulnum(0);
            if (date.IsValid())
                dates.push_back(date);
        }
    }
    if (dates.empty())
        return nullptr;

    IcalComponent holiday(
        NewEvent(MakeUid(identity, seen, true), stamp, dates.front(), name, "Holiday"));
    icalcomponent* event = holiday.get();
    if (rule.freq != ICAL_NO_RECURRENCE)
        icalcomponent_add_property(event, icalproperty_new_rrule(rule));
    for (std::size_t i = 1; i < dates.size(); ++i) {
        icaldatetimeperiodtype rdate = {};
        rdate.time = DateOf(dates[i]);
        rdate.period = icalperiodtype_null_period();
        icalcomponent_add_property(event, icalproperty_new_rdate(rdate));
    }
    if (h.description[0] != '\0')
        icalcomponent_add_property(
            event, icalproperty_new_description(Cp1252ToUtf8(TextOf(h.description)).c_str()));
    AddAlarms(event, h.notify_days, name);
    return holiday;
}

} // namespace

std::string EventItemText(const Event& e, std::string_view uid, std::int64_t stamp) {
    IcalComponent event = EventComponent(e, std::string(uid), StampOf(stamp));
    if (!event)
        return {};
    IcalComponent calendar = NewCalendar(kItemProdid);
    icalcomponent_add_component(calendar.get(), event.release());
    return IcalText(calendar.get());
}

bool WriteCalendar(const Events& events, HolidayClass& holidays, TDate today, int years,
                   const std::function<bool(std::string_view)>& write, ExportCounts* counts) {
    years = std::clamp(years, 1, kMaxExportYears);
    // libical writes the calendar's frame, and each item alone: the items between the frame's
    // properties and its END line, so that no tree of every item is built.
    std::string frame;
    {
        const IcalComponent calendar = NewCalendar(kExportProdid);
        frame = IcalText(calendar.get());
    }
    constexpr std::string_view kEnd = "END:VCALENDAR\r\n";
    if (!frame.ends_with(kEnd))
        return false;
    frame.resize(frame.size() - kEnd.size());

    // Handed on a few kilobytes at a time: one call per item would cost more than the item.
    constexpr std::size_t kPiece = 64 * 1024;
    std::string piece = std::move(frame);
    piece.reserve(kPiece + 4096);
    bool ok = true;
    const auto add = [&](IcalComponent component) {
        if (!component || !ok)
            return;
        char* text = icalcomponent_as_ical_string_r(component.get());
        if (text)
            piece += text;
        icalmemory_free_buffer(text);
        if (piece.size() >= kPiece) {
            ok = write(piece);
            piece.clear();
        }
    };

    const icaltimetype stamp = StampOf(kFixedItemStamp);
    CopyCounts seen;
    seen.reserve(static_cast<std::size_t>(events.GetItemsInContainer()));
    ExportCounts written;
    for (const auto& event : events) {
        if (event->disable || !ok)
            continue;
        const std::string identity = IdentityOf(*event);
        IcalComponent component = EventComponent(*event, MakeUid(identity, &seen, false), stamp);
        if (!component) {
            // A record without a date takes no number from the copies that have one.
            --seen[Fnv1a(identity)];
            continue;
        }
        add(std::move(component));
        ++written.events;
    }
    const int count = std::clamp(holidays.num_holidays, 0, HolidayClass::kCapacity);
    for (int i = 0; i < count && ok; ++i) {
        if (!holidays.Holidays[i].enabled || holidays.Holidays[i].text_cut)
            continue;
        IcalComponent component = HolidayComponent(holidays, i, today, years, stamp, &seen);
        if (component)
            ++written.holidays;
        add(std::move(component));
    }
    if (ok) {
        piece += kEnd;
        ok = write(piece);
    }
    if (counts)
        *counts = written;
    return ok;
}

std::string ExportCalendar(const Events& events, HolidayClass& holidays, TDate today, int years,
                           ExportCounts* counts) {
    // Room for more than any item takes (an event's item is some 400 bytes, under 600 with
    // the longest name of three-byte characters; a holiday's grows with its listed dates), so
    // that the text is never copied to grow: the room it does not fill is never touched, and
    // so never resident.
    constexpr std::size_t kEventRoom = 1024, kDateRoom = 64;
    const std::size_t holiday_count =
        static_cast<std::size_t>(std::clamp(holidays.num_holidays, 0, HolidayClass::kCapacity));
    std::string out;
    out.reserve(4096 + static_cast<std::size_t>(events.GetItemsInContainer()) * kEventRoom +
                holiday_count * (kEventRoom + kDateRoom * static_cast<std::size_t>(std::clamp(
                                                              years, 1, kMaxExportYears))));
    WriteCalendar(
        events, holidays, today, years,
        [&](std::string_view piece) {
            out += piece;
            return true;
        },
        counts);
    return out;
}
