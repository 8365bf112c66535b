#include "events/event.h"
#include "events/events.h"

#include "platform/crt.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// "%2s/%02d/%+4s": the date column of a setup line.
void SetupDate(LineWriter& line, std::string_view month, unsigned day, std::string_view year) {
    line.Column(month, 2, -1, false).Char('/').Int(day, 2, true).Char('/');
    line.Column(year, 4, -1, false);
}

} // namespace

// The reminder line is made for every listed event on every refill, so it is built with
// fixed-width stores into a scratch line long enough for any field values (at most 82
// characters) and then copied, cut to fit, into the caller's buffer. The columns are those of
// "%02d/%02d/%-4s\t%-3.3s.\t%-20.20s\t%+4s\t%-14.14s\t%2d" (or "Today!!" for 0 days).
namespace {

constexpr std::size_t kScratchSize = 128;

// "%-W.Ws" of a text array: the text up to its terminator, padded with blanks to W.
template <std::size_t W, std::size_t N> char* PutPadded(char* out, const char (&field)[N]) {
    static_assert(W <= N && W >= 8);
    static_assert(std::endian::native == std::endian::little, "the masks below assume it");
    // No branch on the text's length: the length is found with a fixed number of steps, and
    // the column is written eight bytes at a time, each byte either the text's or a blank.
    std::size_t length = W;
    for (std::size_t i = W; i-- > 0;)
        length = field[i] == '\0' ? i : length;
    const auto put_word = [&](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, field + at, 8);
        const std::size_t keep = length > at ? length - at : 0;
        const std::uint64_t mask =
            keep >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * keep)) - 1;
        word = (word & mask) | (0x2020202020202020ull & ~mask);
        std::memcpy(out + at, &word, 8);
    };
    for (std::size_t at = 0; at + 8 <= W; at += 8)
        put_word(at);
    if (W % 8 != 0)
        put_word(W - 8);
    return out + W;
}

// A number right- (or left-) aligned in a width of at most 4, blanks or zeros as padding.
// Every copy has a fixed size and the pointer moves on by the real length, which the
// scratch line's slack allows; no call depends on the number's length.
char* PutInt(char* out, long value, int width, bool zero_pad, bool left = false) {
    if (value >= 0 && value < 100 && width == 2) {
        // Months, days and most day counts.
        out[0] = value < 10 ? (zero_pad ? '0' : ' ') : static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        return out + 2;
    }
    if (value >= 0 && value < 10000 && width <= 4) {
        // Years, ages and the day counts of a whole year.
        const auto v = static_cast<unsigned>(value);
        const int length = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
        const int pad = width > length ? width - length : 0;
        const char digits[4] = {
            static_cast<char>('0' + v / 1000), static_cast<char>('0' + v / 100 % 10),
            static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
        if (!left) {
            std::memcpy(out, zero_pad ? "0000" : "    ", 4);
            out += pad;
        }
        std::memcpy(out, digits + 4 - length, static_cast<std::size_t>(length));
        out += length;
        if (left) {
            std::memcpy(out, "    ", 4);
            out += pad;
        }
        return out;
    }
    // The digits end at digits + 16; the zeros behind them let one fixed 16-byte copy
    // take any number.
    char digits[32] = {};
    char* d = digits + 16;
    unsigned long magnitude =
        value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--d = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const bool negative = value < 0;
    if (negative && !zero_pad)
        *--d = '-';
    const long length = digits + 16 - d;
    const long used = length + (negative && zero_pad ? 1 : 0);
    const long pad = width > used ? width - used : 0;
    if (zero_pad) {
        if (negative)
            *out++ = '-';
        std::memcpy(out, "0000", 4);
        out += pad;
    } else if (!left) {
        std::memcpy(out, "    ", 4);
        out += pad;
    }
    std::memcpy(out, d, 16);
    out += length;
    if (left) {
        std::memcpy(out, "    ", 4);
        out += pad;
    }
    return out;
}

char* PutBlanks4(char* out) {
    std::memcpy(out, "    ", 4);
    return out + 4;
}

} // namespace

void Event::MakeString(char* buffer, std::size_t size) const {
    MakeLine(buffer, size);
}

std::size_t Event::MakeLine(char* buffer, std::size_t size) const {
    if (size == 0)
        return 0;
    const Recurrence kind = Kind();
    const bool show_year = !(year_blank && kind != Recurrence::kMonthly);
    const bool show_age = show_year && kind == Recurrence::kYearly;

    // Straight into the caller's buffer when any line fits, else through a scratch line.
    char scratch[kScratchSize];
    char* const line = size >= kScratchSize ? buffer : scratch;
    char* out = PutInt(line, Month, 2, true);
    *out++ = '/';
    out = PutInt(out, Day, 2, true);
    *out++ = '/';
    out = show_year ? PutInt(out, Year, 4, false, true) : PutBlanks4(out);
    *out++ = '\t';
    for (std::size_t i = 0; i < 3 && day_name[i] != '\0'; ++i)
        *out++ = day_name[i];
    *out++ = '.';
    *out++ = '\t';
    out = PutPadded<20>(out, name);
    *out++ = '\t';
    out = show_age ? PutInt(out, event_age, 4, false) : PutBlanks4(out);
    *out++ = '\t';
    out = PutPadded<14>(out, type);
    *out++ = '\t';
    if (days_left == 0) {
        std::memcpy(out, "Today!!", 7);
        out += 7;
    } else {
        out = PutInt(out, days_left, 2, false);
    }

    std::size_t length = static_cast<std::size_t>(out - line);
    if (line == scratch) {
        if (length > size - 1)
            length = size - 1;
        std::memcpy(buffer, scratch, length);
    }
    buffer[length] = '\0';
    return length;
}

int Event::AddListRecord(TListBox* mainlist, int sortby) {
    char buffer[Event::kSetupLineSize];
    const std::size_t length = MakeSetupLine(buffer, sizeof buffer, sortby, TDate());
    const int index = mainlist->AddString(std::string_view(buffer, length));
    list_item = index;
    matches_listbox = 1;
    return index;
}

std::size_t Event::MakeSetupLine(char* buffer, std::size_t size, int sortby,
                                 const TDate& today) const {
    const Recurrence kind = Kind();
    char temp_year[12] = {};
    char temp_month[12] = {};
    if (!year_blank)
        LineWriter(temp_year, sizeof temp_year).Int(Year, 4, true);
    if (kind == Recurrence::kMonthly) {
        CopyText(temp_month, "xx");
        CopyText(temp_year, "xxxx");
    } else {
        LineWriter(temp_month, sizeof temp_month).Int(Month, 2, true);
    }

    char temp_old = ' ';
    const char* temp_notify = "";
    if (kind == Recurrence::kOnce) {
        temp_notify = "One Time";
        if (TDate(Day, Month, Year) < today)
            temp_old = 'x';
    } else if (kind == Recurrence::kMonthly) {
        temp_notify = "Monthly";
    } else if (kind == Recurrence::kYearly) {
        temp_notify = "Yearly";
    }

    LineWriter line(buffer, size);
    if (sortby == 1) {
        SetupDate(line, TextOf(temp_month), Day, TextOf(temp_year));
        line.Text(" \t ").Column(TextOf(name), 20, 20, true);
    } else {
        line.Column(TextOf(name), 20, 20, true).Text(" \t ");
        SetupDate(line, TextOf(temp_month), Day, TextOf(temp_year));
    }
    line.Text(" \t ").Column(temp_notify, 8, 8, true).Char('\t').Char(temp_old).Text("\t ");
    line.Column(TextOf(type), 14, 14, true);
    return line.Length();
}

void FillSetupList(Events* events, TListBox* list, int sortby, TEventTransfer* edata) {
    const TDate today;
    const auto count = static_cast<std::size_t>(events->GetItemsInContainer());
    list->BeginFill(count, count * 64);
    char buffer[Event::kSetupLineSize];
    for (const auto& event : *events)
        list->FillLine(
            std::string_view(buffer, event->MakeSetupLine(buffer, sizeof buffer, sortby, today)));
    std::vector<int> places;
    list->EndFill(places);
    std::size_t i = 0;
    for (const auto& event : *events) {
        event->list_item = places[i++];
        event->matches_listbox = 0;
        event->edata = edata;
    }
}
