// make_holidays: builds the installed holidays.dat from its text source
// (resources/holidays.txt, whose header comment describes the columns).
//
//   make_holidays SOURCE OUTPUT
//
// Every line is checked before anything is written. Each fault is reported on standard error
// as SOURCE:LINE: message; then OUTPUT is left as it was and the exit status is 1. A bad
// command line gives status 2.

#include "core/atomic_file.h"
#include "core/cp1252.h"
#include "core/crt.h"
#include "core/tdate.h"
#include "holidays/holidays.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// In order: name, on, notice, type, month, day, week, rule and description. CheckLine addresses
// them as col[0] to col[8], so a change here must be made there too.
constexpr std::size_t kColumns = 9;
// One byte of the array is kept for the ending NUL. In cp1252 a character is one byte, so this is
// also the limit in characters.
constexpr std::size_t kMaxName = sizeof(Holiday::name) - 1;
constexpr std::size_t kMaxDescription = sizeof(Holiday::description) - 1;
constexpr int kMaxNotice = 365;

// Returns a view into the same text, so that text must outlive it. CR is not a blank here, which
// is why CheckLine takes it off first.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// C0 controls, DEL, and the five bytes cp1252 leaves undefined (read back as C1 controls).
bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
           byte == 0x90 || byte == 0x9D;
}

// A decimal integer, optionally negative, and nothing else.
std::optional<int> ParseInt(std::string_view s) {
    int value = 0;
    // from_chars takes no leading blanks and no plus sign, and reports a number too large for int
    // as an error. Since it stops at the first foreign character, the end is compared as well:
    // "12a" stops after 12 and is refused.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Takes the source line by line through CheckLine and collects one record for each holiday. A
// fault is reported and counted but does not stop the checking, so one run shows as many faults as
// possible. Records of faulty lines are kept too, with zeros or empty text in place of bad values,
// so records() is fit for use only while errors() is 0.
class SourceChecker {
public:
    explicit SourceChecker(std::string path) : path_(std::move(path)) {}

    int errors() const { return errors_; }
    const std::vector<Holiday>& records() const { return records_; }

    void Error(int line, std::string_view message) {
        std::string text = path_;
        if (line > 0) {
            text += ':';
            text += std::to_string(line);
        }
        text += ": ";
        text += message;
        text += "\n";
        std::fputs(text.c_str(), stderr);
        ++errors_;
    }

    void CheckLine(int line, std::string_view text) {
        // Without this the CR of a CR LF file would stay at the end of the last column and be
        // reported as a control character in the description.
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        const std::string_view trimmed = Trim(text);
        // A "#" starts a comment only as the first character after blanks; further on it is
        // ordinary text.
        if (trimmed.empty() || trimmed.front() == '#')
            return;

        std::vector<std::string_view> col;
        // Splits at every bar and keeps empty columns, so "a||b" gives "a", "" and "b". After the
        // last bar find returns npos, and substr then runs to the end of the line. A bar cannot be
        // part of a column's text.
        for (std::size_t start = 0;;) {
            const std::size_t bar = text.find('|', start);
            col.push_back(Trim(text.substr(start, bar - start)));
            if (bar == std::string_view::npos)
                break;
            start = bar + 1;
        }
        // With the wrong number of columns nothing can be told about their meaning, so the line is
        // dropped here and does not count as a holiday.
        if (col.size() != kColumns) {
            Error(line, "expected " + std::to_string(kColumns) +
                            " columns separated by '|', found " + std::to_string(col.size()));
            return;
        }
        // Fault and CheckRule take the line number from this member, so it must be set before any
        // of the helpers below is called.
        line_ = line;
        // Compared with == so that the excess is reported once, at the first holiday past the
        // capacity, and not again for each one after it.
        if (++holiday_lines_ == HolidayClass::kCapacity + 1)
            Fault("more than " + std::to_string(HolidayClass::kCapacity) + " holidays");

        Holiday h;
        const std::string name = Text(col[0], "name", kMaxName);
        const std::string description = Text(col[8], "description", kMaxDescription);
        CopyText(h.name, name);
        CopyText(h.description, description);

        // "off" changes nothing and leaves enabled as a new record has it.
        if (col[1] == "on")
            h.enabled = 1;
        else if (col[1] != "off")
            Fault("column on must be 'on' or 'off', not '" + std::string(col[1]) + "'");
        h.notify_days = Number(col[2], "notice", 0, kMaxNotice);
        // A refused type comes back as 0 and ends in the default branch: without a type it is
        // unknown which of the other columns should be used, so they are not judged.
        h.type = Number(col[3], "type", 1, 3);

        switch (h.type) {
        case 1:
            h.month = Number(col[4], "month", 1, 12);
            // Caught apart from the range check only to give a clearer message; the range check
            // would refuse the day as well, since February has 28 days in the year used there.
            if (h.month == 2 && col[5] == "29") {
                Fault("29 February is not in every year");
            } else {
                // 2001 is not a leap year, so the limit holds in every year: 31 April is refused
                // because the limit is 30. A month of 0 was already reported, and 31 then avoids a
                // second, misleading fault about the day.
                const unsigned days =
                    h.month == 0 ? 31 : TDate::DaysInMonth(static_cast<unsigned>(h.month), 2001);
                h.day = Number(col[5], "day", 1, static_cast<int>(days));
            }
            Unused(col[6], "week");
            Unused(col[7], "rule");
            break;
        case 2:
            // For this type the day column holds a weekday from 1 to 7, and the week column says
            // which one of the month is meant.
            h.month = Number(col[4], "month", 1, 12);
            h.day = Number(col[5], "day (weekday)", 1, 7);
            h.week_of_month = Week(col[6]);
            Unused(col[7], "rule");
            break;
        case 3:
            Unused(col[4], "month");
            Unused(col[5], "day");
            Unused(col[6], "week");
            CheckRule(col[7], h);
            break;
        default:
            break;
        }

        // An empty name has already been reported by Text, so two such lines must not be called
        // duplicates of each other as well.
        if (!name.empty()) {
            const std::string key = AsciiLowered(name);
            for (const auto& [used, used_line] : names_)
                if (used == key)
                    Fault("name '" + std::string(col[0]) + "' is already used on line " +
                          std::to_string(used_line));
            names_.emplace_back(key, line);
        }

        records_.push_back(h);
    }

private:
    void Fault(std::string_view message) { Error(line_, message); }

    // Text of a column in cp1252: not empty, at most max characters, no control characters.
    std::string Text(std::string_view utf8, std::string_view what, std::size_t max) {
        std::string out;
        // Converted first, so that the length is counted in cp1252: an é takes two bytes in the
        // source but counts as one character.
        if (!Utf8ToCp1252(utf8, &out)) {
            Fault(std::string(what) + " has a character outside Windows code page 1252");
            return {};
        }
        if (out.empty()) {
            Fault(std::string(what) + " is empty");
            return {};
        }
        // A tab inside the text counts as a control character too; only those around a column have
        // been trimmed.
        for (const char c : out) {
            if (IsControl(static_cast<unsigned char>(c))) {
                Fault(std::string(what) + " has a control character");
                return {};
            }
        }
        if (out.size() > max) {
            Fault(std::string(what) + " has " + std::to_string(out.size()) +
                  " characters, more than " + std::to_string(max));
            return {};
        }
        return out;
    }

    // Returns 0 after a fault. For the notice 0 is also a valid value, so only the error count
    // tells the two apart.
    std::int16_t Number(std::string_view s, std::string_view what, int low, int high) {
        const std::optional<int> value = ParseInt(s);
        if (!value || *value < low || *value > high) {
            Fault(std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not '" + std::string(s) + "'");
            return 0;
        }
        return static_cast<std::int16_t>(*value);
    }

    // 1 to 4, or -1 for the last. A fifth weekday is refused: months without one would
    // put the holiday into the next month.
    std::int16_t Week(std::string_view s) {
        const std::optional<int> value = ParseInt(s);
        // An optional without a value is not equal to 5, so text that is no number falls through
        // to the next branch and its general message.
        if (value == 5) {
            Fault("week 5 is not in every month; use -1 for the last");
        } else if (!value || *value == 0 || *value < -1 || *value > 4) {
            Fault("week must be 1 to 4, or -1 for the last, not '" + std::string(s) + "'");
        } else {
            return static_cast<std::int16_t>(*value);
        }
        return 0;
    }

    // An empty column is a fault too: the "-" shows that the value was left out on purpose.
    void Unused(std::string_view s, std::string_view what) {
        if (s != "-")
            Fault(std::string(what) + " is not used by this type and must be '-', not '" +
                  std::string(s) + "'");
    }

    // The source names a special rule by its id without the blanks the record pads it with.
    void CheckRule(std::string_view s, Holiday& h) {
        for (const std::string_view stored : SpecialRuleIds()) {
            const std::string_view source = Trim(stored);
            // The comparison uses the id without blanks, but the record gets the stored form with
            // its padding.
            if (s != source)
                continue;
            for (const auto& [used, line] : rules_)
                if (used == source)
                    Fault("rule '" + std::string(s) + "' is already used on line " +
                          std::to_string(line));
            // Keeps a view, not a copy, so the text behind SpecialRuleIds must live as long as the
            // checker.
            rules_.emplace_back(source, line_);
            CopyText(h.id, stored);
            return;
        }
        // Reached only when no id matched; lists the known ones for the message, separated by
        // commas.
        std::string known;
        for (const std::string_view stored : SpecialRuleIds())
            known += (known.empty() ? "" : ", ") + std::string(Trim(stored));
        Fault("rule must be one of " + known + ", not '" + std::string(s) + "'");
    }

    std::string path_;
    int errors_ = 0;
    int line_ = 0;
    int holiday_lines_ = 0;
    std::vector<Holiday> records_;
    std::vector<std::pair<std::string, int>> names_;
    std::vector<std::pair<std::string_view, int>> rules_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_holidays SOURCE OUTPUT\n", stderr);
        return 2;
    }
    const std::string source = argv[1], output = argv[2];

    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fputs(("make_holidays: cannot read " + source + "\n").c_str(), stderr);
        return 1;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);

    SourceChecker checker(source);
    int line = 0;
    // Blank and comment lines are counted as well, so the numbers match those of an editor. A line
    // end at the end of the file does not start another line, and a last line without one is still
    // checked.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        checker.CheckLine(++line, std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    // Reported only when there is no other fault, since a file whose lines were all refused is not
    // simply empty.
    if (checker.errors() == 0 && checker.records().empty())
        checker.Error(0, "no holidays");
    if (checker.errors() != 0)
        return 1;

    // Records have a fixed size, so record i starts at i * kSize and the file holds nothing but
    // records. The buffer gets its full length first because Encode writes straight into it.
    std::string bytes(checker.records().size() * Holiday::kSize, '\0');
    for (std::size_t i = 0; i < checker.records().size(); ++i)
        checker.records()[i].Encode(reinterpret_cast<unsigned char*>(&bytes[i * Holiday::kSize]));
    // The complete content is ready in memory before the output is touched, so no fault in the
    // source can leave a half-built file.
    if (!ReplaceFileAtomically(output, bytes)) {
        std::fputs(("make_holidays: cannot write " + output + "\n").c_str(), stderr);
        return 1;
    }
    return 0;
}
