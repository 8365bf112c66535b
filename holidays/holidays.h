#pragma once

#include "core/data_file.h"
#include "core/tdate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FileWriter;

// One holiday of the table: its rule and settings, and what the date rules last worked out.
// In holidays.dat it is 133 bytes, little-endian, no padding.
struct Holiday {
    static constexpr std::size_t kSize = 133;

    char name[41] = {};
    std::int16_t enabled = 0;
    std::int16_t notify_days = 0;
    std::int16_t type = 0; // 1 fixed date, 2 n-th weekday of a month, 3 special rule (id)
    std::int16_t month = 0;
    std::int16_t day = 0;           // type 1: day of the month; type 2: weekday, 1 = Monday
    std::int16_t week_of_month = 0; // type 2: 1 to 5, or -1 for the last
    char id[9] = {};
    char description[51] = {};
    std::int16_t show_holiday = 0;
    std::int16_t days_left = 0;
    std::int16_t t_month = 0;
    std::int16_t t_day = 0;
    std::int16_t t_year = 0;
    char day_name[10] = {};

    // Not stored: the file held a text field that the record's rule reads (the id of a
    // special-rule record) without its terminator. Such a record was not written by the
    // program; it is kept as read but never shown. Other text fields without a terminator
    // are shown cut to their width and do not make the record untrustworthy.
    bool text_cut = false;
    // Not stored here: the record as it was read (has_stored), so that a save writes every
    // field the program has not changed exactly as read, the bytes after a text's
    // terminator and a text that filled its field included.
    bool has_stored = false;
    unsigned char stored[kSize] = {};

    void Decode(const unsigned char* bytes);
    // The record's bytes: each field as read unless its value changed since, a changed or
    // never read text field as its text followed by zero bytes.
    void Encode(unsigned char* bytes) const;
};

// The holiday table, loaded from holidays.dat in the working directory.
// Its file bookkeeping (last_read, write_refused, write_error, problem, merged_elsewhere) is
// the one save protocol's (DataFile).
class HolidayClass : public DataFile {
public:
    static constexpr int kCapacity = 100;

    // Reads holidays.dat.
    HolidayClass();

    // Loads up to 100 whole records; num_holidays 0 when the file cannot be read. A name
    // that is there but is no regular file or cannot be read is never replaced afterwards
    // (write_refused, problem).
    void ReadFile();
    // Replaces holidays.dat with the first num_holidays records. 1 on success; on failure
    // (or when write_refused) the old file is left whole and 0 returned, write_error and
    // problem saying why. When another program
    // has changed the file since it was last read or written here, the table first becomes
    // the file as it is now with the user's changes applied (MergeHolidayChanges), and
    // merged_elsewhere is set.
    int SaveFile();
    int SaveFile(FileWriter& writer);

    // Takes in a change made to holidays.dat by another program: when its content is no
    // longer the one last read or written here, the table becomes the file as it is now with
    // the changes not yet saved applied, and true is returned. A file gone or that cannot be
    // read leaves the table as it is.
    bool Reload();
    // The table becomes theirs (a holidays.dat content), with each of the user's changes
    // applied: of every record whose switch (enabled) or notice days (notify_days) differ from
    // the record as read (stored), that field is set in the same holiday of theirs, the one
    // with the same name, rule (type, month, day, week_of_month) and id, or else the one of
    // the same name. A change to a holiday that theirs no longer holds goes with it. Returns
    // how many changes it applied.
    int MergeHolidayChanges(std::string_view theirs);

    // The same on memory: loads the whole records at the start of bytes, at most 100, and
    // the file's content for the table.
    void Decode(std::string_view bytes);
    std::string Encode() const;

    // Works out every switched-on holiday's next date, days left and weekday, and marks it
    // shown when due (or always, when showall is non-zero).
    void CheckDates(int showall);
    // The date in year of the special rule that record curH names, and 1; 0 (tempdate left
    // alone) when it names none or the year has no such date for the date type.
    int CheckSpecial(int curH, TDate* tempdate, int year);
    // The weeknum-th (1 to 5, -1: last) weekday daynum (1 = Monday) of month in year. A 5th
    // that the month lacks lies in the next month. The invalid date for any other arguments.
    void WeekDayCalc(int weeknum, int daynum, int month, int year, TDate* tempdate);
    // The reminder line of record curH into buffer of size bytes. With spoken, what a screen
    // reader says for it is made from the same fields and appended to it: "03/17/1995,
    // Friday, St. Patrick's Day, holiday, 2 days left".
    void MakeString(char* buffer, std::size_t size, int curH, std::string* spoken = nullptr) const;
    // The line of record curH in the holiday setup: its name, a tab, its notice days and,
    // when it is switched on, a tab and "x". With spoken, its words are appended to it:
    // "Epiphany, 3 days, enabled".
    std::string MakeSetupLine(int curH, std::string* spoken = nullptr) const;

    int num_holidays = 0;
    std::unique_ptr<Holiday[]> Holidays;
};

// The ids of the special rules CheckSpecial knows, as a record stores them: eight
// characters, blank-padded ("easter  ").
std::vector<std::string_view> SpecialRuleIds();

// Easter Sunday of year (Gregorian); the invalid date for a year the date type does not hold
// (likewise Victoria).
void Easter(int year, TDate* tempdate);
// Victoria Day: the Monday on or before 24 May.
void Victoria(int year, TDate* tempdate);
