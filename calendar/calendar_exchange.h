#pragma once

// Exchange with calendar and contacts programs: the events and holidays out as iCalendar
// (RFC 5545), iCalendar and vCard (RFC 6350) files in as events. All parsing and writing of
// the formats is libical's; this unit maps their items to and from the program's records.

#include "core/tdate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Event;
class Events;
class HolidayClass;

// The years of explicit dates an export lists for a holiday without a yearly rule.
constexpr int kDefaultExportYears = 10;
constexpr int kMaxExportYears = 100;

// What an export wrote, for the user to be told.
struct ExportCounts {
    int events = 0;
    int holidays = 0;
};

// The DTSTAMP of an item whose writer has no moment of its own to give: 2000-01-01 00:00:00
// UTC, in seconds since 1970. A fixed value, so that the same record is the same bytes.
constexpr std::int64_t kFixedItemStamp = 946684800;

// The start year of an item whose record has no year (a yearly event without one, a monthly
// event): a leap year, so that 29 February is its own date, and a year whose January has every
// day of a month. A monthly event starts in January of it.
constexpr int kYearLessStartYear = 2000;

// One event as an iCalendar object of its own, as a calendar folder holds it (UTF-8, CRLF
// lines folded and escaped by libical): a VCALENDAR with PRODID, VERSION and CALSCALE, holding
// one all-day VEVENT (DTSTART;VALUE=DATE) with the given UID, DTSTAMP stamp (seconds since
// 1970, UTC), the record's name, type and rule (RRULE FREQ=YEARLY or FREQ=MONTHLY), and a
// VALARM at 9:00 on the day, with one more at 9:00 notice days before when there are any.
// The bytes depend on the record, uid and stamp alone, never on today:
// - a one-time event starts on its date, a yearly event with a year on its date of that year;
// - a yearly event without a year starts on its day in kYearLessStartYear and is marked
//   X-QUILLANE-NO-YEAR; a monthly one on its day of January kYearLessStartYear;
// - 29 February (or the 31st of a shorter month) repeats on the month's last day
//   (BYMONTHDAY=-1), as the reminder list moves it; a monthly event on the 29th to 31st has no
//   date in the months without that day, as in the list.
// Disabled events are written as enabled ones: leaving them out is the caller's choice. Empty
// when the record has no date that any year has (a damaged day or month, no recurrence).
std::string EventItemText(const Event& e, std::string_view uid,
                          std::int64_t stamp = kFixedItemStamp);

// Every enabled event and every switched-on holiday as one iCalendar object in UTF-8, its
// lines folded and escaped by libical; the events as EventItemText writes them, with the
// stamp kFixedItemStamp. Each item's UID depends only on its record, so an unchanged record
// keeps it from one export to the next (copies of one record are numbered). A holiday with a
// yearly rule starts on its first date from kYearLessStartYear on; holidays that move from
// year to year are listed on their dates from today's year on, for years years.
// The text is handed to write a piece at a time (a few items each), never held whole; a false
// from write ends the export, which then returns false. counts, when given, gets how many
// events and holidays were written.
bool WriteCalendar(const Events& events, HolidayClass& holidays, TDate today, int years,
                   const std::function<bool(std::string_view)>& write,
                   ExportCounts* counts = nullptr);
// The same text whole.
std::string ExportCalendar(const Events& events, HolidayClass& holidays, TDate today, int years,
                           ExportCounts* counts = nullptr);

// One item of an import that was left out or changed, for the summary: what the file called it
// and why (UTF-8); for a changed name, also the name as it is stored.
struct ImportNote {
    std::string item;
    std::string reason;
    std::string stored;
};

// An item whose UID the program wrote or took in its calendar folder: the event that UID stands
// for, and the record (EventFileStruct, 112 bytes) it had there.
struct KnownUid {
    std::string uid;
    std::string record;
};

// An item of an import that changes an event the program already has (found by its UID).
struct ImportUpdate {
    std::string uid;
    std::string record;           // the event's record as the folder knew it (112 bytes)
    std::unique_ptr<Event> event; // what it becomes
};

struct ImportResult {
    // Not empty when the input is no calendar or contacts file at all, or could not be read:
    // the one thing to tell the user; nothing is added then.
    std::string error;
    // The events to add, in the file's order, none a copy of an existing or another new one.
    std::vector<std::unique_ptr<Event>> added;
    // The UID of each added item (empty for none, and for a contact), in added's order.
    std::vector<std::string> added_uids;
    // Items whose UID names an event the program has, changed elsewhere (a name, a date, an
    // alarm): they change that event instead of adding a copy.
    std::vector<ImportUpdate> updated;
    std::vector<ImportNote> skipped;
    std::vector<ImportNote> changed; // names that had to be shortened or respelled
    int duplicates = 0;
};

// An import file is read whole, and its items parsed one at a time. The program's own export
// of 100,000 events is some 40 MB; calendars and address books of people are far smaller.
constexpr std::size_t kMaxImportBytes = 64 * 1024 * 1024;
// The most one item (a VEVENT, a line of a vCard) may hold, so that reading one stays small:
// a file with a larger one is refused.
constexpr std::size_t kMaxImportItemBytes = 4 * 1024 * 1024;

// Reads the text of an iCalendar or vCard file (told apart by its first BEGIN line) into
// events, comparing each with existing and with the items before it. An item whose UID is
// among known (when given) is an update of that UID's event when it differs from it, else
// already there.
ImportResult ImportCalendar(std::string_view text, const Events& existing,
                            const std::vector<KnownUid>* known = nullptr);
// The same from a file, read as the data files are: a regular file only, without blocking, at
// most kMaxImportBytes.
ImportResult ImportCalendarFile(const char* path, const Events& existing,
                                const std::vector<KnownUid>* known = nullptr);

// The new events a summary names; the rest it counts.
constexpr std::size_t kSummaryListedAdds = 10;

// What an import would do, for the user to see before anything is written (UTF-8, lines
// parted by '\n', none after the last): one line of totals; the first listed_adds new events,
// each as "date, name, recurrence", and how many more; then the changed names and the skipped
// items, a line for each reason: an item alone for its reason is named, more are counted. Or
// the error alone.
std::string ImportSummary(const ImportResult& result, std::size_t listed_adds = kSummaryListedAdds);

// Moves the result's new events to the end of events, and makes each updated event what its
// update says (one whose event is gone since is added); returns how many were added.
int AddImported(ImportResult* result, Events* events);
