// The holiday table the build generates and installs (from resources/holidays.txt).

#include "core/crt.h"
#include "holidays/holidays.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The nine special rules and the weekday each of them always falls on.
struct SpecialRule {
    // Compared as a whole with the id in a record, so the blanks that fill it to eight characters
    // matter.
    const char* id;
    unsigned weekday;
};
constexpr SpecialRule kSpecialRules[] = {
    {"easter  ", 7}, {"goodfri ", 5}, {"ashwed  ", 3}, {"mardigra", 2}, {"palmsun ", 7},
    {"ascensio", 4}, {"election", 2}, {"eastmon ", 1}, {"victoria", 1},
};

// Called while cwd is being initialised, which puts the copy in place before the table is
// constructed. Working on a copy keeps the tests away from the generated file.
const fs::path& WithTable(const TempDir& dir) {
    fs::copy_file(QUILLANE_HOLIDAY_TABLE, dir.File("holidays.dat"));
    return dir.path();
}

class InstalledTableTest : public ::testing::Test {
protected:
    // Members are built in this order, and each needs the one before: the directory, then the file
    // in it and the change to it, then the table that loads the file.
    TempDir dir;
    WorkingDir cwd{WithTable(dir)};
    HolidayClass table; // reads holidays.dat from the working directory

    // Gives a pointer into the table, so it sees whatever CheckDates last computed, or null if no
    // record has the name. The first match is enough because names are checked to be unique.
    const Holiday* Find(std::string_view name) const {
        for (int i = 0; i < table.num_holidays; ++i)
            if (TextOf(table.Holidays[i].name) == name)
                return &table.Holidays[i];
        return nullptr;
    }

    // CheckDates leaves records that are switched off without a date, so tests of the dates have
    // to turn everything on first.
    void EnableAll() {
        for (int i = 0; i < table.num_holidays; ++i)
            table.Holidays[i].enabled = 1;
    }
};

TEST_F(InstalledTableTest, RecordsAreWellFormed) {
    // The raw bytes are read next to the loaded table, since padding and terminators can only be
    // seen in the file itself.
    const std::string bytes = ReadBytes(QUILLANE_HOLIDAY_TABLE);
    // Stops here if the file ends in part of a record, because the slices below rely on whole
    // ones.
    ASSERT_EQ(bytes.size() % Holiday::kSize, 0u);
    const int count = static_cast<int>(bytes.size() / Holiday::kSize);
    EXPECT_EQ(table.num_holidays, count);
    EXPECT_GE(count, 50);
    EXPECT_LE(count, 80);

    // The set holds views of the names, not copies, so the table must stay unchanged while it is
    // in use.
    std::set<std::string_view> names;
    std::map<std::string, int> ids;
    for (int i = 0; i < count; ++i) {
        const std::string_view raw(bytes.data() + i * Holiday::kSize, Holiday::kSize);
        const Holiday& h = table.Holidays[i];
        SCOPED_TRACE(std::string(TextOf(h.name)));
        // Text fields end inside their width; the computed fields are left for the date rules.
        EXPECT_NE(raw.substr(0, 41).find('\0'), std::string_view::npos);
        // The id has 9 bytes: eight characters and the terminator.
        EXPECT_NE(raw.substr(53, 9).find('\0'), std::string_view::npos);
        // The description has 51 bytes, which leaves room for the 50 characters allowed below. It
        // ends at 62 + 51 = 113, where the computed fields start.
        EXPECT_NE(raw.substr(62, 51).find('\0'), std::string_view::npos);
        EXPECT_EQ(raw.substr(113), std::string(20, '\0'));

        const std::string_view name = TextOf(h.name), description = TextOf(h.description);
        EXPECT_FALSE(name.empty());
        // The setup and reminder lists show 25 characters of a name.
        EXPECT_LE(name.size(), 25u);
        EXPECT_NE(name.front(), ' ');
        EXPECT_NE(name.back(), ' ');
        EXPECT_FALSE(description.empty());
        EXPECT_LE(description.size(), 50u);
        // insert reports false in second when the name is already there. Find depends on this, as
        // it would never reach a second record of the same name.
        EXPECT_TRUE(names.insert(name).second) << "name used twice";

        EXPECT_TRUE(h.enabled == 0 || h.enabled == 1);
        EXPECT_GE(h.notify_days, 0);
        EXPECT_LE(h.notify_days, 365);
        EXPECT_GE(h.type, 1);
        EXPECT_LE(h.type, 3);
        // Ids are counted for the special rules only; records of the other two types must leave
        // theirs empty.
        if (h.type == 3)
            ++ids[std::string(TextOf(h.id))];
        else
            EXPECT_EQ(TextOf(h.id), "");
    }
    std::map<std::string, int> expected;
    for (const SpecialRule& rule : kSpecialRules)
        expected[rule.id] = 1;
    // Maps are equal only with the same keys and counts, so a missing rule, a rule used twice and
    // an id that names no rule all fail here.
    EXPECT_EQ(ids, expected);
}

// A name shortened to fit the lists keeps its full form in the description.
TEST_F(InstalledTableTest, ShortenedNamesAreGivenInFullInTheirDescriptions) {
    const std::pair<const char*, const char*> shortened[] = {
        {"Martin Luther King Day", "Martin Luther King Jr. Day"},
        {"Canada Flag Day", "National Flag of Canada Day"},
        {"Daylight Saving Begins", "Daylight Saving Time Begins"},
        {"Daylight Saving Ends", "Daylight Saving Time Ends"},
        {"Indigenous Peoples Day", "National Indigenous Peoples Day"},
        {"Truth and Reconciliation", "Truth and Reconciliation Day"},
        {"Columbus Day", "Columbus / Indigenous Peoples' Day"},
        {"Thanksgiving (US)", "Thanksgiving (United States)"},
        {"Pearl Harbor Day", "Pearl Harbor Remembrance Day"},
    };
    for (const auto& [name, full] : shortened) {
        const Holiday* h = Find(name);
        ASSERT_NE(h, nullptr) << name;
        // Only the start is compared, so a description may go on after the full name. A
        // description shorter than the name gives a shorter piece and fails.
        EXPECT_EQ(TextOf(h->description).substr(0, std::string_view(full).size()), full);
    }
}

// Every record gets a real next date from every starting day, in this year or the next, on
// the weekday its rule promises; switched on or off, it is shown exactly as it is enabled.
TEST_F(InstalledTableTest, EveryRecordIsComputableFromAnyDay) {
    // The days sit where a rule may tip into the next year: the first and last day of a year, a 29
    // February, Easter Sunday 2025 and the Monday after it, and 2 April 2024, by which time both
    // of that year's Easter days have passed.
    const TDate days[] = {TDate(1, 1, 2024),   TDate(29, 2, 2024), TDate(2, 4, 2024),
                          TDate(20, 4, 2025),  TDate(21, 4, 2025), TDate(1, 7, 2025),
                          TDate(26, 12, 2025), TDate(31, 12, 2026)};
    std::map<std::string, unsigned> special_weekday;
    for (const SpecialRule& rule : kSpecialRules)
        special_weekday[rule.id] = rule.weekday;
    // EnableAll overwrites the switches, so the installed ones are kept here and put back at the
    // start of each day's pass.
    std::vector<std::int16_t> installed(static_cast<std::size_t>(table.num_holidays));
    for (int i = 0; i < table.num_holidays; ++i)
        installed[static_cast<std::size_t>(i)] = table.Holidays[i].enabled;

    for (const TDate& today : days) {
        SCOPED_TRACE(std::to_string(today.DayOfMonth()) + "/" + std::to_string(today.Month()) +
                     "/" + std::to_string(today.Year()));
        FixedToday fixed(today);
        for (int i = 0; i < table.num_holidays; ++i)
            table.Holidays[i].enabled = installed[static_cast<std::size_t>(i)];
        // With showall set the notice days play no part, so whether a record is shown depends on
        // its switch alone.
        table.CheckDates(1);
        for (int i = 0; i < table.num_holidays; ++i)
            EXPECT_EQ(table.Holidays[i].show_holiday,
                      installed[static_cast<std::size_t>(i)] ? 1 : 0)
                << TextOf(table.Holidays[i].name);

        EnableAll();
        // A second run is needed, because records that were off in the first one got no date.
        table.CheckDates(1);
        for (int i = 0; i < table.num_holidays; ++i) {
            const Holiday& h = table.Holidays[i];
            SCOPED_TRACE(std::string(TextOf(h.name)));
            ASSERT_EQ(h.show_holiday, 1);
            const TDate next(static_cast<unsigned>(h.t_day), static_cast<unsigned>(h.t_month),
                             static_cast<unsigned>(h.t_year));
            // Must hold before the subtraction and the weekday below can mean anything.
            ASSERT_TRUE(next.IsValid());
            EXPECT_EQ(h.days_left, next - today);
            EXPECT_GE(h.days_left, 0);
            // This also keeps a fixed 29 February out of the installed table: from 26 December
            // 2025 its next date would be in 2028.
            EXPECT_TRUE(next.Year() == today.Year() || next.Year() == today.Year() + 1);
            EXPECT_EQ(TextOf(h.day_name), TDate::DayName(next.WeekDay()));
            switch (h.type) {
            case 1:
                EXPECT_EQ(h.t_month, h.month);
                EXPECT_EQ(h.t_day, h.day);
                EXPECT_LE(h.days_left, 366);
                break;
            // The day field is a weekday here. The month check catches a fifth week that runs
            // over: a fifth Monday of February 2025 would come out as 3 March.
            case 2:
                EXPECT_EQ(h.t_month, h.month);
                EXPECT_EQ(next.WeekDay(), static_cast<unsigned>(h.day));
                break;
            case 3:
                // An id missing from the map would yield 0, which is no weekday, so it fails too.
                EXPECT_EQ(next.WeekDay(), special_weekday[std::string(TextOf(h.id))]);
                break;
            }
        }
    }
}

// Dates read off published calendars (and checked against a separate calendar computation),
// each found with today 1 January of its year.
TEST_F(InstalledTableTest, GivesTheCalendarDates) {
    struct Case {
        unsigned year;
        const char* name;
        unsigned month, day;
    };
    const Case cases[] = {
        {2025, "New Year's Day", 1, 1},
        {2025, "Martin Luther King Day", 1, 20},
        {2025, "Valentine's Day", 2, 14},
        {2025, "Family Day", 2, 17},
        {2025, "Presidents' Day", 2, 17},
        {2025, "Mardi Gras", 3, 4},
        {2025, "Ash Wednesday", 3, 5},
        {2025, "Commonwealth Day", 3, 10},
        {2025, "Daylight Saving Begins", 3, 9},
        {2025, "St. Patrick's Day", 3, 17},
        {2025, "Palm Sunday", 4, 13},
        {2025, "Good Friday", 4, 18},
        {2025, "Easter Sunday", 4, 20},
        {2025, "Easter Monday", 4, 21},
        {2025, "Patriots' Day", 4, 21},
        {2025, "Arbor Day", 4, 25},
        {2025, "National Day of Prayer", 5, 1},
        {2025, "Mother's Day", 5, 11},
        {2025, "Armed Forces Day", 5, 17},
        {2025, "Victoria Day", 5, 19},
        {2025, "Memorial Day", 5, 26},
        {2025, "Ascension Day", 5, 29},
        {2025, "Father's Day", 6, 15},
        {2025, "Juneteenth", 6, 19},
        {2025, "Saint-Jean-Baptiste Day", 6, 24},
        {2025, "Canada Day", 7, 1},
        {2025, "Independence Day", 7, 4},
        {2025, "Parents' Day", 7, 27},
        {2025, "Civic Holiday", 8, 4},
        {2025, "Discovery Day", 8, 18},
        {2025, "Labour Day", 9, 1},
        {2025, "Truth and Reconciliation", 9, 30},
        {2025, "Columbus Day", 10, 13},
        {2025, "Thanksgiving (Canada)", 10, 13},
        {2025, "Halloween", 10, 31},
        {2025, "Daylight Saving Ends", 11, 2},
        {2025, "Election Day", 11, 4},
        {2025, "Remembrance Day", 11, 11},
        {2025, "Veterans Day", 11, 11},
        {2025, "Thanksgiving (US)", 11, 27},
        {2025, "Christmas Eve", 12, 24},
        {2025, "Christmas Day", 12, 25},
        {2025, "Boxing Day", 12, 26},
        {2025, "New Year's Eve", 12, 31},
        {2024, "Martin Luther King Day", 1, 15},
        {2024, "Mardi Gras", 2, 13},
        {2024, "Good Friday", 3, 29},
        {2024, "Easter Sunday", 3, 31},
        {2024, "Easter Monday", 4, 1},
        {2024, "Ascension Day", 5, 9},
        {2024, "Victoria Day", 5, 20},
        {2024, "Memorial Day", 5, 27},
        {2024, "Labour Day", 9, 2},
        {2024, "Thanksgiving (Canada)", 10, 14},
        {2024, "Election Day", 11, 5},
        {2024, "Thanksgiving (US)", 11, 28},
        {2026, "Martin Luther King Day", 1, 19},
        {2026, "Ash Wednesday", 2, 18},
        {2026, "Palm Sunday", 3, 29},
        {2026, "Easter Sunday", 4, 5},
        {2026, "Ascension Day", 5, 14},
        {2026, "Victoria Day", 5, 18}, // 25 May 2026 is a Monday and is not Victoria Day
        {2026, "Memorial Day", 5, 25},
        {2026, "Father's Day", 6, 21},
        {2026, "Labour Day", 9, 7},
        {2026, "Thanksgiving (Canada)", 10, 12},
        {2026, "Daylight Saving Ends", 11, 1},
        {2026, "Election Day", 11, 3},
        {2026, "Thanksgiving (US)", 11, 26},
    };
    EnableAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.year));
        // Starting on 1 January, each listed date is still ahead or is today, so the result must
        // lie in the same year.
        FixedToday fixed(1, 1, c.year);
        table.CheckDates(1);
        // Looked up after CheckDates only for ease of reading; the record is the same one either
        // way.
        const Holiday* h = Find(c.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->t_year, static_cast<int>(c.year));
        EXPECT_EQ(h->t_month, static_cast<int>(c.month));
        EXPECT_EQ(h->t_day, static_cast<int>(c.day));
        // Easter Sunday 2025 is day 31 + 28 + 31 + 20 = 110 of the year, so 109 days are left on 1
        // January.
        EXPECT_EQ(h->days_left, TDate(c.day, c.month, c.year) - TDate(1, 1, c.year));
    }
}

} // namespace
