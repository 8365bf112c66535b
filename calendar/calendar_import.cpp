#include "calendar/calendar_exchange.h"
#include "calendar/event_record.h"
#include "calendar/ical_support.h"

#include "core/cp1252.h"
#include "core/crt.h"
#include "core/regular_file.h"
#include "events/event.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Defaults of the entry dialog's notice days, for an item without an alarm.
constexpr int kYearlyNoticeDays = 14;
constexpr int kOtherNoticeDays = 5;
// The notice days field holds two digits.
constexpr int kMaxNoticeDays = 99;
// libical holds dates up to the year 3000; a later year could not be exported again.
constexpr int kMaxYear = 3000;
// The last byte of the field is left for the terminating NUL, so this is the longest name in
// bytes, which in cp1252 is also its length in characters.
constexpr std::size_t kNameBytes = sizeof Event::name - 1;

// The base letters of Latin Extended-A (U+0100 to U+017F), for the letters cp1252 lacks:
// "ł" is stored as "l", "ő" as "o".
constexpr char kLatinExtendedA[] = "AaAaAaCcCcCcCcDd"
                                   "DdEeEeEeEeEeGgGg"
                                   "GgGgHhHhIiIiIiIi"
                                   "IiIiJjKkkLlLlLlL"
                                   "lLlNnNnNnnNnOoOo"
                                   "OoOoRrRrRrSsSsSs"
                                   "SsTtTtTtUuUuUuUu"
                                   "UuUuWwYyYZzZzZzs";

// The closest cp1252 character of one cp1252 lacks: 0 to drop it (a combining accent after
// its letter), -1 when there is none.
int ClosestCp1252(char32_t c) {
    // The table has one entry for each code in this range, so the offset is the index: U+0142 is
    // entry 66, the "l" that stands for "ł".
    if (c >= 0x100 && c <= 0x17F)
        return static_cast<unsigned char>(kLatinExtendedA[c - 0x100]);
    // A letter written as a base and a separate accent, such as "e" and U+0301, keeps its base:
    // the accent alone is dropped.
    if (c >= 0x300 && c <= 0x36F)
        return 0;
    // Letters with a comma below, hyphens and primes lie outside the table. What is not listed
    // here refuses the whole name, so a new entry lets in names that were skipped before.
    switch (c) {
    case 0x218:
        return 'S';
    case 0x219:
        return 's';
    case 0x21A:
        return 'T';
    case 0x21B:
        return 't';
    case 0x2010:
    case 0x2011:
    case 0x2012:
        return '-';
    case 0x2032:
        return '\'';
    case 0x2033:
        return '"';
    default:
        return -1;
    }
}

// With kChanged and kRefused the reason is filled in; with kSame it is left alone. The name field
// is written unless the result is kRefused.
enum class NameResult { kSame, kChanged, kRefused };

// An item's UTF-8 name as the name field stores it: cp1252, at most 20 bytes, line breaks and
// tabs as blanks. Characters cp1252 lacks become their closest letter where there is one.
NameResult StoredName(std::string_view utf8, char (&name)[sizeof Event::name],
                      std::string* reason) {
    std::string out;
    bool respelled = false;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = 0;
        if (!DecodeUtf8Char(utf8, &pos, &c)) {
            *reason = "the name is not UTF-8 text";
            return NameResult::kRefused;
        }
        if (c < 0x20 || c == 0x7F)
            c = ' ';
        int byte = Cp1252ByteOf(c);
        if (byte < 0) {
            byte = ClosestCp1252(c);
            if (byte < 0) {
                *reason = "the name has characters that cannot be stored";
                return NameResult::kRefused;
            }
            respelled = true;
            if (byte == 0)
                continue;
        }
        out += static_cast<char>(byte);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    out.erase(0, std::min(out.find_first_not_of(' '), out.size()));
    if (out.empty()) {
        *reason = "it has no name";
        return NameResult::kRefused;
    }
    const bool cut = out.size() > kNameBytes;
    if (cut)
        out.resize(kNameBytes);
    while (out.back() == ' ')
        out.pop_back();
    CopyText(name, out);
    if (!cut && !respelled)
        return NameResult::kSame;
    *reason = respelled && cut ? "name respelled for the file's characters and cut to 20"
              : cut            ? "name cut to 20 characters"
                               : "name respelled for the file's characters";
    return NameResult::kChanged;
}

// What makes two events one: the same recurrence, name and date (a monthly event's date is
// its day; a yearly one's includes whether it has a year). A yearly day past its month's end
// (31 April, 30 February) is the month's last day, as the list shows it, and as a calendar
// holds it: such an event is the same as one on that last day.
std::string IdentityOf(const Event& e) {
    const Event::Recurrence kind = e.Kind();
    unsigned day = e.Day, month = 0, year = 0;
    if (kind == Event::Recurrence::kOnce || kind == Event::Recurrence::kYearly) {
        month = e.Month;
        year = kind == Event::Recurrence::kYearly && e.year_blank ? 0 : TDate::FullYear(e.Year);
    }
    if (kind == Event::Recurrence::kYearly && month >= 1 && month <= 12)
        day = std::min(day, TDate::DaysInMonth(month, 2000));
    char date[48];
    std::snprintf(date, sizeof date, "%d/%u/%u/%u/%d/", static_cast<int>(kind), day, month, year,
                  kind == Event::Recurrence::kYearly && e.year_blank ? 1 : 0);
    return date + std::string(TextOf(e.name));
}

std::string TypeFor(const std::vector<std::string>& categories, Event::Recurrence kind) {
    for (const std::string& category : categories) {
        if (EqualIgnoringAsciiCase(category, "anniversary"))
            return "Aniversary";
        for (const auto& type : Type_Names)
            if (EqualIgnoringAsciiCase(category, type))
                return type;
    }
    // Without a fitting category, the type that such an event most often is.
    return kind == Event::Recurrence::kYearly    ? "Birthday"
           : kind == Event::Recurrence::kMonthly ? "Bill"
                                                 : "Meeting";
}

// Collects what an import finds, item by item.
class Collector {
public:
    Collector(const Events& existing, const std::vector<KnownUid>* known, ImportResult* result)
        : result_(result) {
        for (const auto& event : existing)
            seen_.insert(IdentityOf(*event));
        if (known)
            for (const KnownUid& k : *known)
                known_.emplace(k.uid, &k.record);
    }

    void Skip(const std::string& item, std::string reason) {
        result_->skipped.push_back({item.empty() ? "(no name)" : item, std::move(reason), {}});
    }

    // Takes a filled event: names it from utf8_name, and adds it unless it is a duplicate. An
    // item of a known UID updates its event instead, unless it is the same.
    void Offer(std::unique_ptr<Event> event, const std::string& utf8_name,
               const std::string& uid = {}) {
        std::string reason;
        const NameResult named = StoredName(utf8_name, event->name, &reason);
        if (named == NameResult::kRefused) {
            Skip(utf8_name, reason);
            return;
        }
        if (const auto found = uid.empty() ? known_.end() : known_.find(uid);
            found != known_.end()) {
            if (RecordKey(*event) == RecordKey(*found->second) || !taken_uids_.insert(uid).second) {
                ++result_->duplicates;
                return;
            }
            if (named == NameResult::kChanged)
                result_->changed.push_back({utf8_name, reason, Cp1252ToUtf8(TextOf(event->name))});
            seen_.insert(IdentityOf(*event));
            result_->updated.push_back({uid, *found->second, std::move(event)});
            return;
        }
        // A set of the events' identities: an address book of thousands against a list of
        // thousands stays well under a second.
        if (!seen_.insert(IdentityOf(*event)).second) {
            ++result_->duplicates;
            return;
        }
        if (named == NameResult::kChanged)
            result_->changed.push_back({utf8_name, reason, Cp1252ToUtf8(TextOf(event->name))});
        result_->added.push_back(std::move(event));
        result_->added_uids.push_back(uid);
    }

private:
    std::unordered_set<std::string> seen_;
    std::unordered_map<std::string, const std::string*> known_;
    std::unordered_set<std::string> taken_uids_; // known UIDs updated once already
    ImportResult* result_;
};

// Fills everything but the name, which Offer sets. The callers pass dates already checked against
// the calendar and kMaxYear, so the narrowing to 16 bits loses nothing.
std::unique_ptr<Event> NewEvent(Event::Recurrence kind, unsigned day, unsigned month, unsigned year,
                                bool year_blank, int days, const std::string& type) {
    auto event = std::make_unique<Event>();
    event->Day = static_cast<std::uint16_t>(day);
    event->Month = static_cast<std::uint16_t>(month);
    event->Year = static_cast<std::uint16_t>(year);
    event->year_blank = year_blank ? 1 : 0;
    event->once = kind == Event::Recurrence::kOnce ? 1 : 0;
    event->monthly = kind == Event::Recurrence::kMonthly ? 1 : 0;
    event->yearly = kind == Event::Recurrence::kYearly ? 1 : 0;
    // The notice is cut to what the field can hold: an alarm 120 days ahead becomes 99 days.
    event->days = static_cast<std::int16_t>(std::clamp(days, 0, kMaxNoticeDays));
    CopyText(event->type, type);
    return event;
}

// ---- libical's reading, in time linear in the text

// Hands libical's line reader (icalparser_get_line, which unfolds the lines) the text a piece
// at a time, as fgets would. The reader asks for 79 bytes at a time; the end of the line is
// looked for once per line, not once per piece, or a long line would cost its length squared
// (as it does through libical's own reader of a string, behind icalparser_parse_string and
// icalproperty_new_from_string, which are not used for that reason).
//
// A line longer than kMaxImportItemBytes, unfolded, ends the text there (too_long says so):
// libical would hold it several times over.
struct TextSource {
    std::string_view text;
    std::size_t pos = 0;
    std::size_t line_end = 0;      // past the '\n' that ends the line at pos, or the text's end
    std::size_t unfolded_from = 0; // where the unfolded line that holds pos begins
    bool too_long = false;
};

char* NextPiece(char* buffer, std::size_t size, void* data) {
    TextSource& source = *static_cast<TextSource*>(data);
    if (source.pos >= source.text.size() || size < 2 || source.too_long)
        return nullptr;
    if (source.line_end <= source.pos) {
        const std::size_t newline = source.text.find('\n', source.pos);
        source.line_end = newline == std::string_view::npos ? source.text.size() : newline + 1;
        const char first = source.text[source.pos];
        if (first != ' ' && first != '\t')
            source.unfolded_from = source.pos;
        if (source.line_end - source.unfolded_from > kMaxImportItemBytes) {
            source.too_long = true;
            return nullptr;
        }
    }
    const std::size_t n = std::min(source.line_end - source.pos, size - 1);
    source.text.copy(buffer, n, source.pos);
    buffer[n] = '\0';
    source.pos += n;
    return buffer;
}

// libical's parsers report damaged data as errors of this kind, which must not end the
// program; its own string parser sets the same while it runs.
class MalformedDataTolerated {
public:
    MalformedDataTolerated() : old_(icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR)) {
        icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    }
    ~MalformedDataTolerated() { icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, old_); }
    MalformedDataTolerated(const MalformedDataTolerated&) = delete;
    MalformedDataTolerated& operator=(const MalformedDataTolerated&) = delete;

private:
    icalerrorstate old_;
};

struct IcalParserFree {
    void operator()(icalparser* parser) const { icalparser_free(parser); }
};
using IcalParser = std::unique_ptr<icalparser, IcalParserFree>;

// One property from its unfolded line, as icalproperty_new_from_string reads it (inside a
// calendar of its own), but handed to the parser as the one line it is; null when libical
// finds an error in it.
icalproperty* ParseProperty(std::string line) {
    const MalformedDataTolerated tolerated;
    IcalParser parser(icalparser_new());
    char begin[] = "BEGIN:VCALENDAR", end[] = "END:VCALENDAR";
    icalparser_add_line(parser.get(), begin);
    icalparser_add_line(parser.get(), line.data());
    const IcalComponent calendar(icalparser_add_line(parser.get(), end));
    if (!calendar || icalcomponent_count_errors(calendar.get()) > 0)
        return nullptr;
    icalproperty* property = icalcomponent_get_first_property(calendar.get(), ICAL_ANY_PROPERTY);
    if (property)
        icalcomponent_remove_property(calendar.get(), property);
    return property;
}

// ---- iCalendar

bool IsSet(const short* by) {
    // libical ends each list of a rule with this marker, so a list that starts with it was not
    // given in the rule.
    return by[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// The second element is read only when the first is set, as what follows the end marker has no
// meaning.
bool IsOne(const short* by) {
    return IsSet(by) && by[1] == ICAL_RECURRENCE_ARRAY_MAX;
}

// The local zone's offset from UTC in seconds at a moment (seconds since 1970), as the C
// library has it for the zone the environment names. A moment that time_t cannot hold (with
// a 32-bit time_t, one before December 1901 or after January 2038) takes the offset of the
// nearest moment it can hold: the zone's rules of that time are the best guess there is.
std::optional<long> LocalOffsetAt(long long seconds) {
    const auto earliest = static_cast<long long>(std::numeric_limits<std::time_t>::min());
    const auto latest = static_cast<long long>(std::numeric_limits<std::time_t>::max());
    const auto at = static_cast<std::time_t>(std::clamp(seconds, earliest, latest));
    std::tm local = {};
    tzset(); // the zone as the environment names it now
    if (!localtime_r(&at, &local))
        return std::nullopt;
    return local.tm_gmtoff;
}

// A time's fields as seconds since 1970, whatever its zone: the fields of a time in UTC give
// its moment, and the difference of two in one zone is their distance (within the zone's
// clock changes).
long long FieldSeconds(const icaltimetype& t) {
    using namespace std::chrono;
    const sys_days day = year_month_day(year(t.year), month(static_cast<unsigned>(t.month)),
                                        std::chrono::day(static_cast<unsigned>(t.day)));
    return (day + hours(t.hour) + minutes(t.minute) + seconds(t.second)).time_since_epoch().count();
}

// The times of a file in its time zones, taken to UTC by libical. libical works a zone's
// offsets out from its changes, each year's from the zone's first (1601 in Outlook's zones)
// to the one asked: some milliseconds a zone, so that a file of thousands of zones made up for
// it would take minutes. One import therefore takes times to UTC in its first kMaxZones zones
// only (a calendar uses a few; the times of the others stand as written, as floating ones
// do), and those of a year past kLastZoneYear by the offset of that year's same date (no zone
// has rules of its own so far ahead).
class ZoneTimes {
public:
    static constexpr std::size_t kMaxZones = 16;
    static constexpr int kLastZoneYear = 2100;

    // t in UTC; t itself when it is a date, floating or in UTC already, or in a zone past the
    // first kMaxZones.
    icaltimetype ToUtc(icaltimetype t) {
        if (t.is_date || !t.zone || icaltime_is_utc(t))
            return t;
        if (std::find(zones_.begin(), zones_.end(), t.zone) == zones_.end()) {
            if (zones_.size() >= kMaxZones)
                return t;
            zones_.push_back(t.zone);
        }
        icaltimezone* utc = icaltimezone_get_utc_timezone();
        if (t.year <= kLastZoneYear)
            return icaltime_convert_to_zone(t, utc);
        icaltimetype probe = t;
        probe.year = kLastZoneYear;
        if (probe.month == 2 && probe.day == 29)
            probe.day = 28;
        const long long offset =
            FieldSeconds(icaltime_convert_to_zone(probe, utc)) - FieldSeconds(probe);
        icaltime_adjust(&t, 0, 0, 0, static_cast<int>(offset));
        t.zone = utc;
        return t;
    }

private:
    std::vector<const icaltimezone*> zones_;
};

// The date a time falls on for the user: a time in UTC or in a time zone on the local date
// (the zone the environment names), a floating time on its date as written (it is local time
// already), and a date as it is. Without zones (or for a time in a zone past their budget),
// on its date in its zone instead: the date its repetition rule counts from. The UTC time is
// counted here rather than through libical's time_t, which holds no time before 1902.
std::optional<TDate> DateOf(icaltimetype t, ZoneTimes* zones) {
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t) || t.month < 1 || t.month > 12 ||
        t.day < 1 || t.day > 31)
        return std::nullopt;
    using namespace std::chrono;
    if (!year_month_day(year(t.year), month(static_cast<unsigned>(t.month)),
                        day(static_cast<unsigned>(t.day)))
             .ok())
        return std::nullopt;
    if (zones)
        t = zones->ToUtc(t);
    year_month_day date{year(t.year), month(static_cast<unsigned>(t.month)),
                        day(static_cast<unsigned>(t.day))};
    if (zones && !t.is_date && icaltime_is_utc(t)) {
        const sys_seconds utc{seconds(FieldSeconds(t))};
        const std::optional<long> offset = LocalOffsetAt(utc.time_since_epoch().count());
        if (!offset)
            return std::nullopt;
        date = year_month_day(floor<days>(utc + seconds(*offset)));
    }
    // Years 0 to 99 would be read as 1900 to 1999.
    const int full_year = static_cast<int>(date.year());
    if (full_year < static_cast<int>(TDate::kMinYear) || full_year > kMaxYear)
        return std::nullopt;
    return TDate(static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                 static_cast<unsigned>(full_year));
}

// How long an item lasts in seconds: to its end (DTEND, or DTSTART and DURATION); without
// either a day for an all-day item, none for one at a time (libical's reading of both).
long long LengthOf(icalcomponent* vevent, const icaltimetype& dtstart, ZoneTimes* zones) {
    const icaltimetype dtend = icalcomponent_get_dtend(vevent);
    if (icaltime_is_null_time(dtend) || !icaltime_is_valid_time(dtend))
        return dtstart.is_date ? 86400 : 0;
    return FieldSeconds(zones->ToUtc(dtend)) - FieldSeconds(zones->ToUtc(dtstart));
}

// The notice days of an item's alarms: the earliest alarm's days before the start, a part of
// a day counted as a day; nullopt without an alarm. An alarm counted from the end (RELATED=END)
// is length seconds later than one counted from the start: a day before an all-day item's end
// is its own day.
std::optional<int> NoticeDays(icalcomponent* vevent, TDate start, long long length,
                              ZoneTimes* zones) {
    std::optional<int> days;
    for (icalcomponent* alarm = icalcomponent_get_first_component(vevent, ICAL_VALARM_COMPONENT);
         alarm; alarm = icalcomponent_get_next_component(vevent, ICAL_VALARM_COMPONENT)) {
        icalproperty* property = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!property)
            continue;
        const icaltriggertype trigger = icalproperty_get_trigger(property);
        int before = 0;
        if (!icaltime_is_null_time(trigger.time)) {
            // An alarm at a moment is one in UTC.
            if (const std::optional<TDate> at = DateOf(trigger.time, zones))
                before = static_cast<int>(std::max<long>(start - *at, 0));
        } else {
            const icalparameter* related =
                icalproperty_get_first_parameter(property, ICAL_RELATED_PARAMETER);
            const bool from_end = related && icalparameter_get_related(related) == ICAL_RELATED_END;
            const long long seconds_before =
                -static_cast<long long>(icaldurationtype_as_int(trigger.duration)) -
                (from_end ? std::max(length, 0LL) : 0);
            before = seconds_before > 0 ? static_cast<int>(std::min<long long>(
                                              (seconds_before + 86399) / 86400, kMaxNoticeDays))
                                        : 0;
        }
        days = std::max(days.value_or(0), before);
    }
    return days;
}

std::vector<std::string> Categories(icalcomponent* vevent) {
    std::vector<std::string> out;
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_CATEGORIES_PROPERTY)) {
        const char* text = icalproperty_get_categories(p);
        std::string_view rest = text ? text : "";
        // One property can hold several categories: "Work,Birthday" gives "Work" and then
        // "Birthday". After the last piece there is no comma to step over, so the minimum keeps
        // the removal within the text.
        while (!rest.empty()) {
            const std::size_t comma = std::min(rest.find(','), rest.size());
            out.emplace_back(rest.substr(0, comma));
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
    }
    return out;
}

// Why one of the properties that decide an item's dates could not be read; empty when libical
// read them all. libical drops a property whose value it cannot parse (or that has none) and
// leaves in its place an X-LIC-ERROR whose message names it ("Can't parse as RECUR value in
// RRULE property. Removing entire property: ..."): the item without it would be another item.
std::string UnreadDatesProblem(icalcomponent* vevent) {
    struct DateProperty {
        const char* name; // as the message names it: " RRULE property"
        const char* reason;
    };
    static constexpr DateProperty kDateProperties[] = {
        {" RRULE property", "its repetition rule cannot be read"},
        {" EXRULE property", "it leaves out some of its dates"},
        {" EXDATE property", "it leaves out some of its dates"},
        {" RDATE property", "it lists several dates"},
        {" RECURRENCE-ID property", "it changes one date of another item"},
        {" DTEND property", "its end cannot be read"},
        {" DURATION property", "its end cannot be read"},
    };
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_XLICERROR_PROPERTY)) {
        const char* text = icalproperty_get_xlicerror(p);
        // What follows the message's first colon is the file's own text.
        std::string_view message = text ? text : "";
        message = message.substr(0, message.find(':'));
        for (const DateProperty& property : kDateProperties)
            if (message.find(property.name) != std::string_view::npos)
                return property.reason;
    }
    return {};
}

bool IsWholeDate(const icaltimetype& t) {
    using namespace std::chrono;
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
           year_month_day(year(t.year), month(static_cast<unsigned>(t.month)),
                          day(static_cast<unsigned>(t.day)))
               .ok();
}

// Whether a rule that libical read holds a value no rule has: a month past the twelfth (or a
// leap month of another calendar), an end that is no date.
bool RuleOutOfRange(const icalrecurrencetype& rule) {
    for (int i = 0; i < ICAL_BY_MONTH_SIZE && rule.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (rule.by_month[i] < 1 || rule.by_month[i] > 12)
            return true;
    return !icaltime_is_null_time(rule.until) && !IsWholeDate(rule.until);
}

// How often a rule repeats: a yearly rule on a day of the month and in no month of its own
// repeats in every month (a yearly rule's BYMONTHDAY adds days, RFC 5545 3.3.10).
icalrecurrencetype_frequency RepeatOf(const icalrecurrencetype& rule) {
    if (rule.freq == ICAL_YEARLY_RECURRENCE && IsSet(rule.by_month_day) && !IsSet(rule.by_month))
        return ICAL_MONTHLY_RECURRENCE;
    return rule.freq;
}

// Why a rule cannot be kept as a recurrence of the program; empty when it can.
std::string RuleProblem(const icalrecurrencetype& rule, TDate start) {
    if (RuleOutOfRange(rule))
        return "its repetition rule cannot be read";
    if (rule.rscale && AsciiUppered(rule.rscale) != "GREGORIAN")
        return "repeats by another calendar";
    if (rule.freq == ICAL_WEEKLY_RECURRENCE)
        return "repeats weekly";
    if (rule.freq != ICAL_YEARLY_RECURRENCE && rule.freq != ICAL_MONTHLY_RECURRENCE)
        return "repeats more often than monthly";
    if (rule.interval > 1)
        return rule.freq == ICAL_YEARLY_RECURRENCE ? "repeats only every few years"
                                                   : "repeats only every few months";
    if (rule.count > 0 || !icaltime_is_null_time(rule.until))
        return "its repetition has an end date";
    if (IsSet(rule.by_day) || IsSet(rule.by_set_pos) || IsSet(rule.by_week_no) ||
        IsSet(rule.by_year_day))
        return "repeats on a weekday or week rather than a fixed day";
    if (IsSet(rule.by_hour) || IsSet(rule.by_minute) || IsSet(rule.by_second))
        return "repeats at times of the day";
    const icalrecurrencetype_frequency repeat = RepeatOf(rule);
    if (IsSet(rule.by_month) && (repeat == ICAL_MONTHLY_RECURRENCE || !IsOne(rule.by_month) ||
                                 rule.by_month[0] != static_cast<short>(start.Month())))
        return "repeats in several months";
    if (IsSet(rule.by_month_day)) {
        if (!IsOne(rule.by_month_day))
            return "repeats on several days";
        const short day = rule.by_month_day[0];
        // The last day of a month that starts on it: the start's day, which the list moves to
        // the month's end in years that lack it.
        const bool month_end =
            day == -1 && start.DayOfMonth() == TDate::DaysInMonth(start.Month(), start.Year());
        if (!(month_end && repeat == ICAL_YEARLY_RECURRENCE) &&
            day != static_cast<short>(start.DayOfMonth()))
            return day < 0 ? "repeats on the last day of the month" : "repeats on another day";
    }
    return {};
}

bool HasXProperty(icalcomponent* component, std::string_view name) {
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char* x_name = icalproperty_get_x_name(p);
        if (x_name && name == x_name)
            return true;
    }
    return false;
}

void ImportVevent(icalcomponent* vevent, Collector* collect, ZoneTimes* zones) {
    const char* summary_text = icalcomponent_get_summary(vevent);
    const std::string summary = summary_text ? summary_text : "";
    const char* uid = icalcomponent_get_uid(vevent);
    if (uid && std::string_view(uid).ends_with(kHolidayUidEnd))
        return collect->Skip(summary, "it is a holiday of Quillane's own table");
    if (icalcomponent_get_status(vevent) == ICAL_STATUS_CANCELLED)
        return collect->Skip(summary, "it is cancelled");
    if (const std::string problem = UnreadDatesProblem(vevent); !problem.empty())
        return collect->Skip(summary, problem);
    if (icalcomponent_get_first_property(vevent, ICAL_RECURRENCEID_PROPERTY))
        return collect->Skip(summary, "it changes one date of another item");
    const icaltimetype dtstart = icalcomponent_get_dtstart(vevent);
    const std::optional<TDate> start = DateOf(dtstart, zones);
    if (!start)
        return collect->Skip(summary, "it has no start date the program can hold");

    const std::optional<TDate> written = DateOf(dtstart, nullptr);
    const long long length = LengthOf(vevent, dtstart, zones);
    if (length > 86400)
        return collect->Skip(summary, "it lasts more than one day");
    if (icalcomponent_get_first_property(vevent, ICAL_EXRULE_PROPERTY) ||
        icalcomponent_get_first_property(vevent, ICAL_EXDATE_PROPERTY))
        return collect->Skip(summary, "it leaves out some of its dates");
    if (icalcomponent_get_first_property(vevent, ICAL_RDATE_PROPERTY))
        return collect->Skip(summary, "it lists several dates");

    Event::Recurrence kind = Event::Recurrence::kOnce;
    bool last_of_month = false;
    if (icalproperty* rrule = icalcomponent_get_first_property(vevent, ICAL_RRULE_PROPERTY)) {
        if (icalcomponent_get_next_property(vevent, ICAL_RRULE_PROPERTY))
            return collect->Skip(summary, "it has several repetition rules");
        const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        // The rule's days are those of the start's own zone (the local date only where that
        // is none the program holds: a first day in the year 99 of UTC).
        const std::string problem = RuleProblem(rule, written.value_or(*start));
        if (!problem.empty())
            return collect->Skip(summary, problem);
        kind = RepeatOf(rule) == ICAL_YEARLY_RECURRENCE ? Event::Recurrence::kYearly
                                                        : Event::Recurrence::kMonthly;
        last_of_month = IsSet(rule.by_month_day) && rule.by_month_day[0] == -1;
    }

    const bool no_year =
        kind == Event::Recurrence::kYearly && HasXProperty(vevent, kNoYearProperty);
    unsigned day = start->DayOfMonth();
    // A month's last day without a year is the last of every year's month: 29 February, as the
    // list keeps it, whichever year the file started it in.
    if (no_year && last_of_month && start == written)
        day = TDate::DaysInMonth(start->Month(), 2000);
    const int days =
        NoticeDays(vevent, *start, length, zones)
            .value_or(kind == Event::Recurrence::kYearly ? kYearlyNoticeDays : kOtherNoticeDays);
    const std::string type = TypeFor(Categories(vevent), kind);
    auto event =
        kind == Event::Recurrence::kMonthly
            // As the entry dialog keeps a monthly event: the day alone.
            ? NewEvent(kind, day, 0, 0, true, days, type)
            : NewEvent(kind, day, start->Month(), no_year ? 0 : start->Year(), no_year, days, type);
    collect->Offer(std::move(event), summary, uid ? uid : "");
}

// One component of a calendar: an event, or an item of another kind that is named in the
// summary, so that a file of tasks alone does not seem empty. Time zones are no items.
void ImportItem(icalcomponent* item, Collector* collect, ZoneTimes* zones) {
    const char* what = nullptr;
    switch (icalcomponent_isa(item)) {
    case ICAL_VEVENT_COMPONENT:
        return ImportVevent(item, collect, zones);
    case ICAL_VTODO_COMPONENT:
        what = "it is a task, not an event";
        break;
    case ICAL_VJOURNAL_COMPONENT:
        what = "it is a journal entry, not an event";
        break;
    default:
        return;
    }
    const char* summary = icalcomponent_get_summary(item);
    collect->Skip(summary ? summary : "", what);
}

// The unfolded lines of a text, as icalparser_parse reads them, one at a time.
class IcalLines {
public:
    explicit IcalLines(std::string_view text) : source_{text}, parser_(icalparser_new()) {
        icalparser_set_gen_data(parser_.get(), &source_);
    }
    ~IcalLines() { icalmemory_free_buffer(line_); }
    IcalLines(const IcalLines&) = delete;
    IcalLines& operator=(const IcalLines&) = delete;

    // Whether the text ended early at a line too long to read.
    bool TooLong() const { return source_.too_long; }

    // The next line, valid until the next call; null at the end.
    char* Next() {
        icalmemory_free_buffer(line_);
        line_ = icalparser_get_line(parser_.get(), NextPiece);
        return line_;
    }

private:
    TextSource source_;
    IcalParser parser_;
    char* line_ = nullptr;
};

// What a line does to the nesting of components, as libical's parser takes it: a BEGIN or
// END line, whatever the case of its name, and the kind of component a BEGIN names.
struct Nesting {
    int step = 0; // +1 for BEGIN, -1 for END, 0 for a property
    icalcomponent_kind kind = ICAL_NO_COMPONENT;
};

Nesting NestingOf(const char* line) {
    // The name ends at the first ';' or ':' outside quotes; a line without one has none.
    const std::string_view text(line);
    std::size_t name_end = 0;
    for (bool quoted = false; name_end < text.size(); ++name_end) {
        const char c = text[name_end];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ';' || c == ':'))
            break;
    }
    Nesting out;
    if (name_end == text.size())
        return out;
    const std::string_view name = text.substr(0, name_end);
    if (EqualIgnoringAsciiCase(name, "BEGIN")) {
        out.step = 1;
        out.kind = icalcomponent_string_to_kind(line + name_end + 1);
    } else if (EqualIgnoringAsciiCase(name, "END")) {
        out.step = -1;
    }
    return out;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view upper) {
    const auto same = [](char a, char b) { return AsciiUpper(a) == b; };
    return std::search(text.begin(), text.end(), upper.begin(), upper.end(), same) != text.end();
}

// Walks the top-level calendars of a text and hands over their items (the components
// directly inside a VCALENDAR) one at a time, each parsed by libical alone: no tree of every
// item is built, however long the file. The nesting is counted as libical's parser counts
// it, so that the items are the ones a parse of the whole text would hold.
class CalendarItems {
public:
    // Which items to parse (ICAL_ANY_COMPONENT: every one); the lines of the others are
    // passed over.
    explicit CalendarItems(std::string_view text, icalcomponent_kind wanted)
        : lines_(text), wanted_(wanted) {}

    struct Item {
        IcalComponent component; // null at the end of the text
        int calendar = 0;        // which top-level calendar holds it, from 0
    };

    // Whether the walk ended early at a line or an item larger than kMaxImportItemBytes.
    bool TooLarge() const { return too_large_ || lines_.TooLong(); }

    // Calls closed(calendar) as each top-level calendar ends.
    template <class Closed> Item Next(Closed closed) {
        const MalformedDataTolerated tolerated;
        while (char* line = lines_.Next()) {
            const Nesting nesting = NestingOf(line);
            // An END with nothing open is passed over, as the parser passes it over.
            const int outer = depth_;
            depth_ = std::max(depth_ + nesting.step, 0);
            if (nesting.step > 0 && depth_ == 1) {
                in_calendar_ = nesting.kind == ICAL_VCALENDAR_COMPONENT;
                if (in_calendar_)
                    ++calendar_;
                continue;
            }
            if (nesting.step < 0 && outer == 1) {
                if (in_calendar_)
                    closed(calendar_);
                in_calendar_ = false;
                continue;
            }
            if (!in_calendar_ || depth_ != 2 || nesting.step <= 0 ||
                (wanted_ != ICAL_ANY_COMPONENT && nesting.kind != wanted_))
                continue;
            // An item begins: its lines to its END go to a parser of its own.
            const IcalParser parser(icalparser_new());
            std::size_t bytes = std::strlen(line);
            icalparser_add_line(parser.get(), line);
            while (char* inner = lines_.Next()) {
                bytes += std::strlen(inner);
                if (bytes > kMaxImportItemBytes) {
                    too_large_ = true;
                    return {};
                }
                depth_ += NestingOf(inner).step;
                icalcomponent* done = icalparser_add_line(parser.get(), inner);
                if (depth_ == 1) {
                    if (done)
                        return {IcalComponent(done), calendar_};
                    break;
                }
                if (done) // not reached: the parser ends the item where the count does
                    icalcomponent_free(done);
            }
        }
        return {};
    }

private:
    IcalLines lines_;
    icalcomponent_kind wanted_;
    int depth_ = 0;
    bool in_calendar_ = false;
    int calendar_ = -1;
    bool too_large_ = false;
};

constexpr char kItemTooLarge[] = "The file holds an item larger than 4 MB, which no calendar "
                                 "or contacts item is.";

void ImportIcalendar(std::string_view text, Collector* collect, ImportResult* result) {
    // The time zones each calendar defines, for the times of its items: gathered first, since
    // a calendar may define them after the items that use them. A text that never names one
    // is not read twice.
    std::vector<IcalComponent> zones;
    const auto holder = [&](int calendar) -> icalcomponent* {
        while (static_cast<int>(zones.size()) <= calendar)
            zones.emplace_back(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
        return zones[static_cast<std::size_t>(calendar)].get();
    };
    if (ContainsIgnoringCase(text, "VTIMEZONE")) {
        CalendarItems walk(text, ICAL_VTIMEZONE_COMPONENT);
        for (CalendarItems::Item item = walk.Next([](int) {}); item.component;
             item = walk.Next([](int) {}))
            icalcomponent_add_component(holder(item.calendar), item.component.release());
        if (walk.TooLarge()) {
            result->error = kItemTooLarge;
            return;
        }
    }

    // What the items of a calendar added, taken back when the calendar never ends: a parse
    // of the whole text drops a calendar cut short.
    struct Mark {
        std::size_t added, skipped, changed, updated;
        int duplicates;
    };
    const auto mark = [&] {
        return Mark{result->added.size(), result->skipped.size(), result->changed.size(),
                    result->updated.size(), result->duplicates};
    };
    Mark ended = mark();
    int calendars = 0;
    const auto closed = [&](int) {
        ++calendars;
        ended = mark();
    };
    ZoneTimes zone_times;
    CalendarItems walk(text, ICAL_ANY_COMPONENT);
    for (CalendarItems::Item item = walk.Next(closed); item.component; item = walk.Next(closed)) {
        icalcomponent* it = item.component.get();
        if (icalcomponent_isa(it) == ICAL_VTIMEZONE_COMPONENT)
            continue; // gathered above
        icalcomponent* calendar = holder(item.calendar);
        icalcomponent_add_component(calendar, it);
        ImportItem(it, collect, &zone_times);
        icalcomponent_remove_component(calendar, it);
    }
    if (walk.TooLarge()) {
        result->error = kItemTooLarge;
        return;
    }
    result->added.resize(ended.added);
    result->added_uids.resize(ended.added);
    result->updated.resize(ended.updated);
    result->skipped.resize(ended.skipped);
    result->changed.resize(ended.changed);
    result->duplicates = ended.duplicates;
    if (calendars == 0)
        result->error = "The file is not a calendar (iCalendar) file.";
}

// ---- vCard

struct CardDate {
    unsigned day = 0, month = 0, year = 0; // year 0: none
};

// Expects digits and nothing else, which ParseCardDate makes sure of; it passes at most four, so
// the value cannot overflow.
unsigned Digits(std::string_view text) {
    unsigned value = 0;
    for (const char c : text)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

// A vCard date: YYYYMMDD, YYYY-MM-DD, or without a year --MMDD or --MM-DD, any time after it
// ignored; nullopt for other text (a year and month alone, free text).
std::optional<CardDate> ParseCardDate(std::string_view text) {
    // "1985-05-04T00:00:00Z" is cut to "1985-05-04" and gives the digits 19850504. Without a "T"
    // the search returns npos and the whole text is kept.
    text = text.substr(0, text.find('T'));
    std::string digits;
    bool year_less = text.starts_with("--");
    for (const char c : year_less ? text.substr(2) : text) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-')
            return std::nullopt;
    }
    CardDate date;
    // The count of digits tells whole dates from partial ones: "--0504" has four and is 4 May,
    // while "1985-05" has six and is refused.
    if (year_less && digits.size() == 4) {
        date.month = Digits(std::string_view(digits).substr(0, 2));
        date.day = Digits(std::string_view(digits).substr(2, 2));
    } else if (!year_less && digits.size() == 8) {
        date.year = Digits(std::string_view(digits).substr(0, 4));
        date.month = Digits(std::string_view(digits).substr(4, 2));
        date.day = Digits(std::string_view(digits).substr(6, 2));
    } else {
        return std::nullopt;
    }
    // The year 2000 is a leap year, so 29 February passes here and stays possible for a date
    // without a year. The month is tested first, before its length is asked for.
    if (date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > TDate::DaysInMonth(date.month, 2000))
        return std::nullopt;
    // With a year, the day must exist in that very year: 29 February 1985 is refused.
    if (date.year != 0 &&
        (date.year < TDate::kMinYear || date.year > static_cast<unsigned>(kMaxYear) ||
         !TDate(date.day, date.month, date.year).IsValid()))
        return std::nullopt;
    return date;
}

// One contact's line that matters here, read by libical's property parser as the extension
// property it would be in a calendar: its value unescaped, dates in their basic form.
struct CardProperty {
    icalproperty* property = nullptr;
    explicit CardProperty(std::string line) : property(ParseProperty(std::move(line))) {}
    ~CardProperty() {
        if (property)
            icalproperty_free(property);
    }
    CardProperty(const CardProperty&) = delete;
    CardProperty& operator=(const CardProperty&) = delete;
    std::string Value() const {
        const char* value = property ? icalproperty_get_value_as_string(property) : nullptr;
        return value ? value : "";
    }
    std::string Parameter(const char* name) const {
        const char* value =
            property ? icalproperty_get_parameter_as_string(property, name) : nullptr;
        return value ? value : "";
    }
    bool HasParameter(const char* name) const {
        return property && icalproperty_get_parameter_as_string(property, name);
    }
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes of a quoted-printable value (vCard 2.1, RFC 2045): "=XX" is the byte XX. An "="
// that ended a line (a soft line break, whose lines the reader joined or unfolding left as
// "==") is dropped; any other text stays as it is. Never longer than the value.
std::string FromQuotedPrintable(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '=') {
            out += value[i];
            continue;
        }
        const int high = i + 2 < value.size() ? HexDigit(value[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(value[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (i + 1 < value.size() && value[i + 1] != '=') {
            out += '=';
        }
    }
    return out;
}

// A contact's text as UTF-8: decoded when its property says it is quoted-printable, and
// converted from a Western character set that the property names (old phones' exports).
std::string CardText(std::string_view value, const CardProperty& property) {
    std::string text(value);
    if (EqualIgnoringAsciiCase(property.Parameter("ENCODING"), "QUOTED-PRINTABLE"))
        text = FromQuotedPrintable(text);
    const std::string charset = property.Parameter("CHARSET");
    if (EqualIgnoringAsciiCase(charset, "ISO-8859-1") ||
        EqualIgnoringAsciiCase(charset, "WINDOWS-1252") ||
        EqualIgnoringAsciiCase(charset, "CP1252"))
        text = Cp1252ToUtf8(text);
    return text;
}

// The parts of a structured value (N, Android's own properties), as libical unescaped it.
std::vector<std::string_view> Parts(std::string_view value) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t semicolon = value.find(';');
        parts.push_back(value.substr(0, semicolon));
        if (semicolon == std::string_view::npos)
            return parts;
        value.remove_prefix(semicolon + 1);
    }
}

// The name a contacts program shows for a card without FN: the given name, then the family
// name (N is family;given;additional;prefixes;suffixes).
std::string NameFromN(const CardProperty& property) {
    const std::string value = property.Value();
    const std::vector<std::string_view> parts = Parts(value);
    std::string name;
    for (const std::size_t index : {std::size_t{1}, std::size_t{0}}) {
        if (index >= parts.size())
            continue;
        const std::string part = CardText(parts[index], property);
        if (part.find_first_not_of(' ') == std::string::npos)
            continue;
        if (!name.empty())
            name += ' ';
        name += part;
    }
    return name;
}

// Whether an Apple label (X-ABLabel) names an anniversary: its own "_$!<Anniversary>!$_", or
// the word as a label the user typed.
bool IsAnniversaryLabel(std::string_view label) {
    if (label.starts_with("_$!<") && label.ends_with(">!$_"))
        label = label.substr(4, label.size() - 8);
    return EqualIgnoringAsciiCase(label, "anniversary");
}

struct Card {
    std::string name;   // FN
    std::string n_name; // from N, for a card without FN
    struct Date {
        bool birthday;
        std::string value;
        bool omit_year;
        // Not empty for an Apple date (X-ABDATE): the group whose label says what it is.
        std::string label_group;
    };
    std::vector<Date> dates;
    std::vector<std::string> anniversary_groups; // the groups whose label is "Anniversary"
};

void ImportCard(const Card& card, Collector* collect) {
    const bool named = card.name.find_first_not_of(' ') != std::string::npos;
    const std::string& name = named ? card.name : card.n_name;
    bool dated = false;
    for (const Card::Date& entry : card.dates) {
        // Apple's other dates than anniversaries have labels of the user's, not events' types.
        if (!entry.label_group.empty() &&
            std::find(card.anniversary_groups.begin(), card.anniversary_groups.end(),
                      entry.label_group) == card.anniversary_groups.end())
            continue;
        dated = true;
        const char* what = entry.birthday ? "birthday" : "anniversary";
        const std::optional<CardDate> date = ParseCardDate(entry.value);
        if (!date) {
            collect->Skip(name, std::string("its ") + what + " is not a whole date");
            continue;
        }
        // Address books that must store a year mark one they do not know so.
        const unsigned year = entry.omit_year ? 0 : date->year;
        collect->Offer(NewEvent(Event::Recurrence::kYearly, date->day, date->month, year, year == 0,
                                kYearlyNoticeDays, entry.birthday ? "Birthday" : "Aniversary"),
                       name);
    }
    if (!dated)
        collect->Skip(name, "the contact has no birthday or anniversary");
}

// The unfolded lines of a contacts file, by libical's line reader, with vCard 2.1's soft line
// breaks joined: a quoted-printable value goes on after a line ending in "=" on a line of its
// own, which no unfolding joins.
class CardLines {
public:
    explicit CardLines(std::string_view text) : source_{text}, parser_(icalparser_new()) {
        icalparser_set_gen_data(parser_.get(), &source_);
    }

    std::optional<std::string> Next() {
        std::optional<std::string> line = std::move(held_);
        held_.reset();
        if (!line)
            line = Read();
        if (!line || !line->ends_with('=') || !IsQuotedPrintable(*line))
            return line;
        while (line->ends_with('=')) {
            std::optional<std::string> more = Read();
            // A card's end is never part of a value: the value ended without its last line.
            if (more && EqualIgnoringAsciiCase(*more, "END:VCARD")) {
                held_ = std::move(more);
                break;
            }
            if (!more)
                break;
            line->pop_back();
            *line += *more;
        }
        return line;
    }

private:
    std::optional<std::string> Read() {
        char* raw = icalparser_get_line(parser_.get(), NextPiece);
        if (!raw)
            return std::nullopt;
        std::string line = raw;
        icalmemory_free_buffer(raw);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        return line;
    }

    // Whether the line's parameters (before its value's colon) say quoted-printable.
    static bool IsQuotedPrintable(std::string_view line) {
        return AsciiUppered(line.substr(0, line.find(':'))).find("QUOTED-PRINTABLE") !=
               std::string::npos;
    }

public:
    // Whether the text ended early at a line too long to read.
    bool TooLong() const { return source_.too_long; }

private:
    TextSource source_;
    IcalParser parser_;
    std::optional<std::string> held_;
};

// libical 3 has no vCard reader of its own: its line reader unfolds the lines (the same rule
// in both RFCs) and its property parser reads each property that matters, parameters,
// escapes and all. Only the property's name is looked at here, to pick the lines.
void ImportVcard(std::string_view text, Collector* collect, ImportResult* result) {
    CardLines lines(text);
    std::optional<Card> card;
    bool damaged = false;
    while (std::optional<std::string> line = lines.Next()) {
        const std::size_t name_end = std::min(line->find_first_of(";:"), line->size());
        std::string name = AsciiUppered(std::string_view(*line).substr(0, name_end));
        // A group prefix ("item1.BDAY") names the property's group, not the property.
        std::string group;
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
            group = name.substr(0, dot);
            name.erase(0, dot + 1);
        }
        const std::string rest = line->substr(name_end);
        if (name == "BEGIN" || name == "END") {
            const bool is_card = AsciiUppered(rest) == ":VCARD";
            if (name == "BEGIN" && is_card && !card) {
                card.emplace();
            } else if (name == "END" && is_card && card) {
                ImportCard(*card, collect);
                card.reset();
            } else if (is_card) {
                damaged = true;
                break;
            }
            continue;
        }
        // The dates: vCard's own, Apple's (labelled in their group), Evolution's and
        // KAddressBook's anniversaries, and Android's events (data1 the date, data2 the kind,
        // 1 an anniversary).
        static constexpr const char* kRead[] = {"FN",
                                                "N",
                                                "BDAY",
                                                "ANNIVERSARY",
                                                "X-ABDATE",
                                                "X-ABLABEL",
                                                "X-EVOLUTION-ANNIVERSARY",
                                                "X-KADDRESSBOOK-X-ANNIVERSARY",
                                                "X-ANDROID-CUSTOM"};
        if (!card || std::find(std::begin(kRead), std::end(kRead), name) == std::end(kRead))
            continue;
        const CardProperty property("X-" + name + rest);
        const bool omit_year = property.HasParameter("X-APPLE-OMIT-YEAR");
        if (name == "FN") {
            card->name = CardText(property.Value(), property);
        } else if (name == "N") {
            card->n_name = NameFromN(property);
        } else if (name == "X-ABLABEL") {
            if (!group.empty() && IsAnniversaryLabel(CardText(property.Value(), property)))
                card->anniversary_groups.push_back(group);
        } else if (name == "X-ABDATE") {
            if (!group.empty())
                card->dates.push_back(
                    {false, CardText(property.Value(), property), omit_year, group});
        } else if (name == "X-ANDROID-CUSTOM") {
            const std::string value = property.Value();
            const std::vector<std::string_view> parts = Parts(value);
            if (parts.size() >= 3 && parts[0] == "vnd.android.cursor.item/contact_event" &&
                parts[2] == "1")
                card->dates.push_back({false, CardText(parts[1], property), false, {}});
        } else {
            card->dates.push_back(
                {name == "BDAY", CardText(property.Value(), property), omit_year, {}});
        }
    }
    if (lines.TooLong()) {
        result->error = kItemTooLarge;
    } else if (damaged || card) {
        result->error = "The contacts (vCard) file is damaged: its cards do not begin and end "
                        "in turn.";
    }
}

// The kind of file by its first BEGIN line.
enum class Format { kNone, kIcalendar, kVcard };

Format FormatOf(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        line = AsciiUppered(line);
        if (line == "BEGIN:VCALENDAR")
            return Format::kIcalendar;
        if (line == "BEGIN:VCARD")
            return Format::kVcard;
        return Format::kNone;
    }
    return Format::kNone;
}

// Whether the last line that is not blank is the END of what the file began: a file cut short
// ends elsewhere.
bool EndsWhole(std::string_view text, std::string_view end_line) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' '))
        --end;
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    std::string line(text.substr(start == std::string_view::npos ? 0 : start + 1,
                                 end - (start == std::string_view::npos ? 0 : start + 1)));
    return AsciiUppered(line) == end_line;
}

} // namespace

ImportResult ImportCalendar(std::string_view text, const Events& existing,
                            const std::vector<KnownUid>* known) {
    ImportResult result;
    // A byte-order mark, which some programs put before UTF-8 text, is no part of the text.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (text.find('\0') != std::string_view::npos) {
        result.error = "The file is not a calendar or contacts file: it holds binary data.";
        return result;
    }
    Collector collect(existing, known, &result);
    switch (FormatOf(text)) {
    case Format::kNone:
        result.error = "The file is not a calendar (iCalendar) or contacts (vCard) file.";
        break;
    case Format::kIcalendar:
        if (!EndsWhole(text, "END:VCALENDAR"))
            result.error = "The calendar file is cut short: it does not end its calendar.";
        else
            ImportIcalendar(text, &collect, &result);
        break;
    case Format::kVcard:
        if (!EndsWhole(text, "END:VCARD"))
            result.error = "The contacts file is cut short: it does not end its last card.";
        else
            ImportVcard(text, &collect, &result);
        break;
    }
    if (!result.error.empty()) {
        result.added.clear();
        result.added_uids.clear();
        result.updated.clear();
        result.skipped.clear();
        result.changed.clear();
        result.duplicates = 0;
    }
    return result;
}

ImportResult ImportCalendarFile(const char* path, const Events& existing,
                                const std::vector<KnownUid>* known) {
    const FileBytes file = ReadRegularFile(path, kMaxImportBytes);
    ImportResult result;
    switch (file.result) {
    case FileOpenResult::kOpened:
        break;
    case FileOpenResult::kMissing:
        result.error = "The file does not exist.";
        return result;
    case FileOpenResult::kNotRegular:
        result.error = "That is not a file (a folder, a pipe or a device).";
        return result;
    case FileOpenResult::kUnreadable:
        result.error = "The file cannot be read.";
        return result;
    }
    if (file.failed) {
        result.error = "The file cannot be read.";
        return result;
    }
    if (file.longer) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "The file is too large for a calendar or contacts file (more than %zu MB).",
                      kMaxImportBytes / (1024 * 1024));
        result.error = text;
        return result;
    }
    return ImportCalendar(file.bytes, existing, known);
}

namespace {

// The notes of one reason: the first item's, and how many there are.
struct NoteGroup {
    const ImportNote* first;
    std::size_t count;
};

// The notes by reason, in the order each reason first comes. The reasons are a few fixed
// texts, so a look through the groups found so far is quick.
std::vector<NoteGroup> ByReason(const std::vector<ImportNote>& notes) {
    std::vector<NoteGroup> groups;
    for (const ImportNote& note : notes) {
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const NoteGroup& group) {
            return group.first->reason == note.reason;
        });
        if (same == groups.end())
            groups.push_back({&note, 1});
        else
            ++same->count;
    }
    return groups;
}

// "date, name, recurrence": the date as the list shows it (month/day/year), without the year
// that a yearly event lacks; a monthly event has only its day.
std::string AddedLine(const Event& e) {
    char date[32];
    switch (e.Kind()) {
    case Event::Recurrence::kMonthly:
        std::snprintf(date, sizeof date, "day %u, ", e.Day);
        break;
    case Event::Recurrence::kYearly:
        if (e.year_blank) {
            std::snprintf(date, sizeof date, "%02u/%02u, ", e.Month, e.Day);
            break;
        }
        [[fallthrough]];
    default:
        std::snprintf(date, sizeof date, "%02u/%02u/%04u, ", e.Month, e.Day,
                      TDate::FullYear(e.Year));
        break;
    }
    const char* kind = e.Kind() == Event::Recurrence::kMonthly  ? "monthly"
                       : e.Kind() == Event::Recurrence::kYearly ? "yearly"
                                                                : "once";
    return date + Cp1252ToUtf8(TextOf(e.name)) + ", " + kind;
}

} // namespace

std::string ImportSummary(const ImportResult& result, std::size_t listed_adds) {
    if (!result.error.empty())
        return result.error;
    char line[160];
    if (result.updated.empty())
        std::snprintf(line, sizeof line, "%zu new event%s, %d already there, %zu skipped.",
                      result.added.size(), result.added.size() == 1 ? "" : "s", result.duplicates,
                      result.skipped.size());
    else
        std::snprintf(line, sizeof line,
                      "%zu new event%s, %zu updated, %d already there, %zu "
                      "skipped.",
                      result.added.size(), result.added.size() == 1 ? "" : "s",
                      result.updated.size(), result.duplicates, result.skipped.size());
    std::string out = line;
    if (listed_adds > 0 && !result.added.empty()) {
        out += "\nNew events:";
        const std::size_t listed = std::min(listed_adds, result.added.size());
        for (std::size_t i = 0; i < listed; ++i)
            out += '\n' + AddedLine(*result.added[i]);
        if (listed < result.added.size())
            out += "\n... and " + std::to_string(result.added.size() - listed) + " more.";
    }
    if (listed_adds > 0 && !result.updated.empty()) {
        out += "\nUpdated events:";
        const std::size_t listed = std::min(listed_adds, result.updated.size());
        for (std::size_t i = 0; i < listed; ++i)
            out += '\n' + AddedLine(*result.updated[i].event);
        if (listed < result.updated.size())
            out += "\n... and " + std::to_string(result.updated.size() - listed) + " more.";
    }
    for (const NoteGroup& group : ByReason(result.changed)) {
        if (group.count == 1) {
            out += "\nChanged \"" + group.first->item + "\": " + group.first->reason + ": " +
                   group.first->stored;
        } else {
            std::snprintf(line, sizeof line, "\nChanged %zu names: ", group.count);
            out += line + group.first->reason + '.';
        }
    }
    for (const NoteGroup& group : ByReason(result.skipped)) {
        if (group.count == 1) {
            out += "\nSkipped \"" + group.first->item + "\": " + group.first->reason + '.';
        } else {
            std::snprintf(line, sizeof line, "\nSkipped %zu items: ", group.count);
            out += line + group.first->reason + '.';
        }
    }
    return out;
}

int AddImported(ImportResult* result, Events* events) {
    int count = static_cast<int>(result->added.size());
    events->Reserve(static_cast<std::size_t>(events->GetItemsInContainer() + count));
    for (auto& event : result->added)
        events->Add(std::move(event));
    result->added.clear();
    result->added_uids.clear();
    if (!result->updated.empty()) {
        // Each update changes one event that its record still stands for, the enabled flag
        // as the user left it.
        std::unordered_multimap<std::string, Event*> by_record;
        for (const auto& event : *events)
            by_record.emplace(RecordKey(*event), event.get());
        for (ImportUpdate& update : result->updated) {
            const auto found = by_record.find(RecordKey(update.record));
            if (found == by_record.end()) {
                events->Add(std::move(update.event));
                ++count;
                continue;
            }
            TakeStoredFields(*update.event, found->second);
            by_record.erase(found);
        }
        result->updated.clear();
    }
    return count;
}
