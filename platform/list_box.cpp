#include "platform/list_box.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <functional>
#include <utility>

namespace {

constexpr unsigned char FoldCaseOf(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A: // S caron
    case 0x8C: // OE
    case 0x8E: // Z caron
        return static_cast<unsigned char>(c + 0x10);
    case 0x9F: // Y diaeresis
        return 0xFF;
    default:
        return c;
    }
}

struct FoldTable {
    unsigned char folded[256];
    constexpr FoldTable() : folded() {
        for (int c = 0; c < 256; ++c)
            folded[c] = FoldCaseOf(static_cast<unsigned char>(c));
    }
};
constexpr FoldTable kFold;

inline unsigned char FoldCase(unsigned char c) {
    return kFold.folded[c];
}

bool LessText(std::string_view a, std::string_view b) {
    return CompareListText(a, b) < 0;
}

} // namespace

int CompareListText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

namespace {

// The packed form of a line. A byte from 0x20 up, and the tab, is that character. The other
// control bytes stand for runs of blanks:
// - 0x01 to 0x08: a run of two to nine blanks;
// - 0x0A to 0x1F: a run of one to 22 blanks and a tab after it;
// - 0x00 and a byte b: the character b when b is below 0x20, else a run of b - 0x20 + 10
//   blanks (10 to 233).
constexpr std::size_t kTabRun = 22;   // the longest run that 0x0A to 0x1F ends with a tab
constexpr std::size_t kLongFrom = 10; // the shortest and longest run of 0x00 and a byte
constexpr std::size_t kLongRun = 0xFF - 0x20 + kLongFrom;

inline bool IsCode(unsigned char c) {
    return c < 0x20 && c != '\t';
}

// What the code at p stands for: count times character, and a tab after them or not.
struct Piece {
    std::size_t count;
    char character;
    bool tab;
    std::size_t bytes; // of the code
};
inline Piece PieceAt(const char* p) {
    const auto c = static_cast<unsigned char>(p[0]);
    if (c == 0) {
        const auto b = static_cast<unsigned char>(p[1]);
        if (b < 0x20)
            return {1, static_cast<char>(b), false, 2};
        return {b - std::size_t{0x20} + kLongFrom, ' ', false, 2};
    }
    if (c <= 0x08)
        return {c + std::size_t{1}, ' ', false, 1};
    return {c - std::size_t{0x09}, ' ', true, 1};
}

// The bytes of a line of at most 64 bytes that are blanks, tabs and control bytes: bit i
// stands for byte i.
struct LineBytes {
    std::uint64_t blanks = 0, tabs = 0, codes = 0;
};
LineBytes FindBytes(const char* line, std::size_t size) {
    LineBytes found;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i last_code = _mm_set1_epi8(0x1F);
    const auto block = [&](std::size_t from) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + from));
        const __m128i tabs = _mm_cmpeq_epi8(v, tab);
        const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, last_code), v);
        const auto bits = [](__m128i m) {
            return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(m))};
        };
        found.blanks |= bits(_mm_cmpeq_epi8(v, blank)) << from;
        found.tabs |= bits(tabs) << from;
        found.codes |= bits(_mm_andnot_si128(tabs, below)) << from;
    };
    for (; at + 16 <= size; at += 16)
        block(at);
    if (at < size && size >= 16) {
        block(size - 16); // the last bytes, with some read before
        return found;
    }
#endif
    for (; at < size; ++at) {
        const auto c = static_cast<unsigned char>(line[at]);
        found.blanks |= std::uint64_t{c == ' '} << at;
        found.tabs |= std::uint64_t{c == '\t'} << at;
        found.codes |= std::uint64_t{IsCode(c)} << at;
    }
    return found;
}

// The first set bit of mask from bit i on; 64 when none.
inline std::size_t FindFrom(std::uint64_t mask, std::size_t i) {
    mask = i < 64 ? mask & (~std::uint64_t{0} << i) : 0;
    return mask ? static_cast<std::size_t>(__builtin_ctzll(mask)) : 64;
}

// Copies bytes [at, at + n) of a line of size bytes to out, which has room for 16 bytes more.
inline void CopyPart(char* out, const char* line, std::size_t size, std::size_t at, std::size_t n) {
#if defined(__SSE2__)
    if (at + ((n + 15) & ~std::size_t{15}) <= size) {
        for (std::size_t i = 0; i < n; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at + i)));
        return;
    }
#else
    (void)size;
#endif
    for (std::size_t i = 0; i < n; ++i)
        out[i] = line[at + i];
}

// Writes the codes for a run of n blanks that no tab follows; returns the end of what it wrote.
char* PutRun(char* o, std::size_t n) {
    while (n >= kLongFrom) {
        const std::size_t take = std::min(n, kLongRun);
        *o++ = '\0';
        *o++ = static_cast<char>(take - kLongFrom + 0x20);
        n -= take;
    }
    if (n >= 2)
        *o++ = static_cast<char>(n - 1);
    else if (n == 1)
        *o++ = ' ';
    return o;
}

// The packed form of line (of at most 64 bytes) into out, which has room for twice as many
// and 16 bytes more; returns its size, or 0 when it would be no shorter than the line.
std::size_t Pack(std::string_view line, char* out) {
    const char* const bytes = line.data();
    const std::size_t size = line.size();
    const LineBytes found = FindBytes(bytes, size);
    // Each run of blanks is a mark, but for a lone blank with no tab after it.
    const std::uint64_t starts = found.blanks & ~(found.blanks << 1);
    const std::uint64_t lone = starts & ~(found.blanks >> 1) & ~(found.tabs >> 1);
    const std::uint64_t runs = starts & ~lone;
    if (!runs)
        return 0;
    const std::uint64_t marks = runs | found.codes;
    char* o = out;
    std::size_t at = 0;
    for (std::size_t mark = FindFrom(marks, 0); mark < size; mark = FindFrom(marks, at)) {
        CopyPart(o, bytes, size, at, mark - at);
        o += mark - at;
        if ((found.codes >> mark) & 1) {
            *o++ = '\0';
            *o++ = bytes[mark];
            at = mark + 1;
            continue;
        }
        std::size_t end = std::min(FindFrom(~found.blanks, mark), size);
        const std::size_t run = end - mark;
        const std::size_t before_tab =
            end < size && bytes[end] == '\t' ? std::min(run, kTabRun) : 0;
        o = PutRun(o, run - before_tab);
        if (before_tab) {
            *o++ = static_cast<char>(before_tab + 0x09);
            ++end;
        }
        at = end;
    }
    CopyPart(o, bytes, size, at, size - at);
    o += size - at;
    const auto packed = static_cast<std::size_t>(o - out);
    return packed < size ? packed : 0;
}

} // namespace

TListBox::LineRef TListBox::Store(std::string_view line) {
    if (line.size() > kMaxLine)
        line = line.substr(0, kMaxLine);
    // A line taken from this list's own text would move while the text grows.
    const char* const begin = text_.data();
    const std::less_equal<const char*> not_after;
    if (!line.empty() && not_after(begin, line.data()) &&
        !not_after(begin + text_.size(), line.data())) {
        const std::string copy(line);
        return Store(copy);
    }
    const std::size_t at = text_.size();
    const LineRef ref = static_cast<LineRef>(at) | (static_cast<LineRef>(line.size()) << 40);
    if (line.size() <= kPackMax && line.size() >= 3) {
        // Packed straight into the text's end.
        char* const packed = text_.Room(2 * kPackMax + 16);
        if (const std::size_t size = Pack(line, packed)) {
            text_.Grow(size);
            return ref | kPacked;
        }
    }
    text_.Append(line.data(), line.size());
    // An empty line takes a byte all the same, so that no two lines share an offset: the
    // offset tells lines apart, and their order of arrival, while a fill sorts.
    if (line.empty())
        text_.push_back('\0');
    return ref;
}

std::size_t TListBox::Unpack(LineRef ref, std::size_t from, std::size_t n, char* out) const {
    const std::size_t length = LengthOf(ref);
    if (from >= length)
        return 0;
    n = std::min(n, length - from);
    const char* p = text_.data() + OffsetOf(ref);
    const std::size_t stop = from + n;
    [[maybe_unused]] const char* const text_end = text_.data() + text_.size();
    std::size_t at = 0; // characters of the text passed so far
    char* o = out;
    while (at < stop) {
        // Up to the next code each byte is a character; none past stop is wanted.
#if defined(__SSE2__)
        if (text_end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
            const auto codes = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), below)));
            const std::size_t plain =
                std::min<std::size_t>(codes ? __builtin_ctz(codes) : 16, stop - at);
            if (at + plain > from) {
                // Stored whole: out has room for it.
                const std::size_t skip = from > at ? from - at : 0;
                if (skip == 0)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                else if (text_end - (p + skip) >= 16)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + skip)));
                else
                    std::memcpy(o, p + skip, plain - skip);
                o += plain - skip;
            }
            at += plain;
            p += plain;
        } else
#endif
        {
            while (at < stop && !IsCode(static_cast<unsigned char>(*p))) {
                if (at >= from)
                    *o++ = *p;
                ++at;
                ++p;
            }
        }
        if (at >= stop || !IsCode(static_cast<unsigned char>(*p)))
            continue;
        const Piece piece = PieceAt(p);
        p += piece.bytes;
        const std::size_t first = std::max(at, from), last = std::min(at + piece.count, stop);
        if (first < last) {
#if defined(__SSE2__)
            const __m128i fill = _mm_set1_epi8(piece.character);
            for (std::size_t i = 0; i < last - first; i += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), fill);
#else
            std::memset(o, piece.character, last - first);
#endif
            o += last - first;
        }
        at += piece.count;
        if (piece.tab) {
            if (at >= from && at < stop)
                *o++ = '\t';
            ++at;
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t TListBox::StoredSize(LineRef ref) const {
    const std::size_t length = LengthOf(ref);
    if (!IsPacked(ref))
        return std::max<std::size_t>(length, 1);
    const char* const start = text_.data() + OffsetOf(ref);
    const char* p = start;
    for (std::size_t at = 0; at < length;) {
        if (!IsCode(static_cast<unsigned char>(*p))) {
            ++at;
            ++p;
            continue;
        }
        const Piece piece = PieceAt(p);
        at += piece.count + piece.tab;
        p += piece.bytes;
    }
    return static_cast<std::size_t>(p - start);
}

void TListBox::Compact() {
    const std::size_t kept = text_.size() - dropped_;
    if (dropped_ < 4096 || dropped_ < kept)
        return;
    list_box_detail::PodArray<char> text;
    text.reserve(kept);
    for (LineRef& ref : lines_) {
        const std::size_t at = text.size();
        text.Append(text_.data() + OffsetOf(ref), StoredSize(ref));
        ref = static_cast<LineRef>(at) | (ref & ~(kPacked - 1));
    }
    text_ = std::move(text);
    dropped_ = 0;
}

void TListBox::Inserted(int index, int count) {
    if (selection_ >= index)
        selection_ += count;
    if (observer_)
        observer_->LinesInserted(index, count);
}

int TListBox::AddString(std::string_view line) {
    const LineRef* at = lines_.end();
    if (sorted_) {
        char buffer[kUnpackRoom];
        at = std::upper_bound(lines_.begin(), lines_.end(), line,
                              [this, &buffer](std::string_view l, LineRef r) {
                                  return LessText(l, TextOf(r, buffer));
                              });
    }
    const auto index = at - lines_.begin();
    lines_.InsertAt(static_cast<std::size_t>(index), Store(line));
    Inserted(static_cast<int>(index), 1);
    return static_cast<int>(index);
}

namespace {

// Eight folded bytes of text from depth on, the first highest, blanks past the end as zeros:
// keys compare as the texts' folded bytes there do.
std::uint64_t KeyAt(std::string_view text, std::size_t depth) {
    std::uint64_t key = 0;
    if (depth + 8 <= text.size()) {
        for (std::size_t i = 0; i < 8; ++i)
            key = (key << 8) | FoldCase(static_cast<unsigned char>(text[depth + i]));
        return key;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        key <<= 8;
        if (depth + i < text.size())
            key |= FoldCase(static_cast<unsigned char>(text[depth + i]));
    }
    return key;
}

// Sorts n entries by key, keeping the order of equal keys: a byte at a time from the lowest,
// through buffer, skipping the bytes that all keys share.
template <class Entry>
void StableSortByKey(Entry* first, std::size_t n, std::vector<Entry>& buffer) {
    std::uint64_t all_and = ~std::uint64_t{0}, all_or = 0;
    for (std::size_t i = 0; i < n; ++i) {
        all_and &= first[i].key;
        all_or |= first[i].key;
    }
    const std::uint64_t varies = all_and ^ all_or;
    if (buffer.size() < n)
        buffer.resize(n);
    Entry* from = first;
    Entry* to = buffer.data();
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varies >> shift) & 0xFF) == 0)
            continue;
        std::size_t place[256] = {};
        for (std::size_t i = 0; i < n; ++i)
            ++place[(from[i].key >> shift) & 0xFF];
        std::size_t at = 0;
        for (std::size_t& p : place) {
            const std::size_t count = p;
            p = at;
            at += count;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[place[(from[i].key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + n, first);
}

// Sorts entries by key, equal keys in no set order: a range larger than the buffer may hold
// a key byte at a time, highest first, in place (American flag sort), the rest through the
// buffer. byte counts the key bytes that the range already agrees on.
template <class Entry>
void RadixSort(Entry* first, Entry* last, int byte, std::vector<Entry>& buffer,
               std::size_t buffered) {
    for (;;) {
        const std::size_t n = static_cast<std::size_t>(last - first);
        if (n <= buffered || byte == 8) {
            StableSortByKey(first, n, buffer);
            return;
        }
        const int shift = 8 * (7 - byte);
        const auto digit = [shift](const Entry& e) {
            return static_cast<unsigned>(e.key >> shift) & 0xFFu;
        };
        std::size_t count[256] = {};
        for (const Entry* e = first; e != last; ++e)
            ++count[digit(*e)];
        if (count[digit(*first)] == n) { // a byte that all share: no moves
            ++byte;
            continue;
        }
        Entry* start[257];
        Entry* next[256];
        start[0] = first;
        for (unsigned c = 0; c < 256; ++c) {
            next[c] = start[c];
            start[c + 1] = start[c] + count[c];
        }
        // Each entry out of place goes to the next free place of its bucket, taking the
        // entry there on, until one for the bucket being filled turns up.
        for (unsigned c = 0; c < 256; ++c)
            while (next[c] != start[c + 1]) {
                Entry moving = *next[c];
                for (unsigned d = digit(moving); d != c; d = digit(moving))
                    std::swap(moving, *next[d]++);
                *next[c]++ = moving;
            }
        for (unsigned c = 0; c < 256; ++c)
            if (count[c] > 1)
                RadixSort(start[c], start[c + 1], byte + 1, buffer, buffered);
        return;
    }
}

} // namespace

void TListBox::SortByText(FillEntry* first, FillEntry* last, std::size_t depth) const {
    // Lines mostly differ soon after depth: each is read that far first, and further only
    // where it still agrees with another.
    constexpr std::size_t kWindow = 24;
    const auto n = static_cast<std::size_t>(last - first);
    std::string_view heads[kCompareRun];
    char unpacked[kCompareRun][kWindow + kUnpackSlack];
    std::uint8_t order[kCompareRun];
    for (std::size_t i = 0; i < n; ++i) {
        heads[i] = Part(first[i].ref, depth, kWindow, unpacked[i]);
        order[i] = static_cast<std::uint8_t>(i);
    }
    std::sort(order, order + n, [&](std::uint8_t a, std::uint8_t b) {
        int by_text = CompareListText(heads[a], heads[b]);
        if (by_text == 0 && heads[a].size() == kWindow) {
            char tail_a[kUnpackRoom], tail_b[kUnpackRoom];
            const LineRef ra = first[a].ref, rb = first[b].ref;
            by_text = CompareListText(Part(ra, depth, LengthOf(ra), tail_a),
                                      Part(rb, depth, LengthOf(rb), tail_b));
        }
        return by_text != 0 ? by_text < 0 : OffsetOf(first[a].ref) < OffsetOf(first[b].ref);
    });
    FillEntry sorted[kCompareRun];
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = first[order[i]];
    std::copy(sorted, sorted + n, first);
}

void TListBox::BeginFill(std::size_t lines_hint, std::size_t bytes_hint) {
    ClearList();
    // A list much larger before gives its memory back.
    if (text_.capacity() > 2 * std::max<std::size_t>(bytes_hint, 4096))
        text_.Release();
    // The fill's entries become the lines' places in their own block.
    lines_.Release();
    text_.reserve(bytes_hint);
    fill_.clear();
    fill_.reserve(lines_hint);
    survey_ = Survey{};
}

void TListBox::FillLine(std::string_view line) {
    // The first bytes are looked at here, while the line is at hand whole.
    unsigned char bytes[Survey::kLook] = {};
    std::memcpy(bytes, line.data(), std::min(line.size(), Survey::kLook));
    if (fill_.empty())
        std::memcpy(survey_.first, bytes, Survey::kLook);
    for (std::size_t p = 0; p < Survey::kLook; ++p)
        survey_.differ[p] |= static_cast<unsigned char>(bytes[p] ^ survey_.first[p]);
    survey_.shortest = std::min(survey_.shortest, std::min(line.size(), kMaxLine));
    const LineRef ref = Store(line);
    fill_.push_back({0, ref});
}

std::size_t TListBox::FirstKeys(FillEntry* fill, std::size_t n) const {
    // Bytes among the first 32 that every line has alike decide nothing: the first keys take
    // the first eight others, so that lines laid out in columns ("MM/DD/YYYY\t...") are told
    // apart by their first sort rather than by reading their texts again.
    constexpr std::size_t kLook = Survey::kLook;
    const unsigned char* const differ = survey_.differ;
    const std::size_t shortest = survey_.shortest;
    std::size_t positions[8];
    std::size_t taken = 0;
    for (std::size_t p = 0; taken < 8; ++p) {
        const bool alike = p < kLook && p < shortest && differ[p] == 0;
        if (!alike)
            positions[taken++] = p;
    }
    const std::size_t reach = positions[7] + 1;
    for (std::size_t i = 0; i < n; ++i) {
        char bytes[kLook + 8 + kUnpackSlack];
        const std::string_view text = Part(fill[i].ref, 0, reach, bytes);
        std::uint64_t key = 0;
        for (const std::size_t p : positions)
            key =
                (key << 8) | (p < text.size() ? FoldCase(static_cast<unsigned char>(text[p])) : 0);
        fill[i].key = key;
    }
    return reach;
}

void TListBox::SortFill(list_box_detail::PodArray<FillEntry>& fill) {
    if (!sorted_)
        return;
    {
        // Sorted by eight folded bytes at a time: a run of lines that agree on their first
        // bytes is sorted again on the next eight, so each line's text is read a few times
        // rather than at every comparison. Within equal texts the offset, the order of
        // arrival, decides, as AddString puts a line after its equals.
        // Lines [first, last) agree on their bytes before depth; their keys hold the bytes
        // after, up to end.
        struct Run {
            std::uint32_t first, last, depth, end; // a list holds fewer than 2^31 lines
        };
        // Up to this many lines are sorted through a buffer of their size (256 KiB at most);
        // more are first split in place.
        constexpr std::size_t kBufferedRun = std::size_t{1} << 14;
        std::vector<FillEntry> buffer;
        // The runs waiting are disjoint and each holds two lines or more: room for half the
        // lines is room for them all, so the stack never moves while it holds a copy of
        // itself. Memory that no run reaches is never touched.
        std::vector<Run> runs;
        runs.reserve(fill.size() / 2 + 1);
        runs.push_back({0, static_cast<std::uint32_t>(fill.size()), 0,
                        static_cast<std::uint32_t>(FirstKeys(fill.begin(), fill.size()))});
        while (!runs.empty()) {
            const Run run = runs.back();
            runs.pop_back();
            FillEntry* const begin = fill.begin() + run.first;
            FillEntry* const end = fill.begin() + run.last;
            if (run.depth > 0 && run.last - run.first <= kCompareRun) {
                // A few lines that agree so far: their texts, once read, stay at hand, so
                // they are compared whole from here on.
                SortByText(begin, end, run.depth);
                continue;
            }
            // Lines that end within the key's bytes come before those that go on, shorter
            // first: with their bytes equal, each is the start of the next.
            const auto rank = [key_end = run.end](LineRef ref) {
                const std::size_t length = LengthOf(ref);
                return length <= key_end ? length : SIZE_MAX;
            };
            const auto less = [&rank](const FillEntry& a, const FillEntry& b) {
                if (a.key != b.key)
                    return a.key < b.key;
                const std::size_t ra = rank(a.ref), rb = rank(b.ref);
                if (ra != rb)
                    return ra < rb;
                return OffsetOf(a.ref) < OffsetOf(b.ref);
            };
            // By key alone: lines with equal keys are put in order by the bytes after, where
            // they differ, or where they end, which the comparison with less settles.
            const std::size_t size = run.last - run.first;
            if (size <= kCompareRun)
                std::sort(begin, end, less);
            else
                RadixSort(begin, end, 0, buffer, kBufferedRun);
            const std::size_t pushed = runs.size();
            for (std::size_t i = run.first; i < run.last;) {
                std::size_t j = i + 1;
                while (j < run.last && fill[j].key == fill[i].key)
                    ++j;
                if (j - i > 1) {
                    bool some_end = false;
                    for (std::size_t k = i; k < j; ++k)
                        some_end = some_end || rank(fill[k].ref) != SIZE_MAX;
                    if (some_end)
                        std::sort(fill.begin() + i, fill.begin() + j, less);
                    std::size_t go_on = i;
                    while (go_on < j && rank(fill[go_on].ref) != SIZE_MAX)
                        ++go_on;
                    if (j - go_on > 1)
                        runs.push_back({static_cast<std::uint32_t>(go_on),
                                        static_cast<std::uint32_t>(j), run.end, run.end + 8});
                }
                i = j;
            }
            // The runs just found: a few lines are sorted by their texts now, more get the
            // next eight bytes of every line. The texts lie in the order of arrival, not this
            // one, so each is asked for well before it is read.
            constexpr std::size_t kAhead = 16;
            std::size_t ahead_run = pushed, ahead_at = 0, asked = 0;
            const auto ask = [&] {
                while (ahead_run < runs.size()) {
                    const Run& r = runs[ahead_run];
                    if (r.first + ahead_at < r.last) {
                        const LineRef ref = fill[r.first + ahead_at].ref;
                        // A packed line is read from its start.
                        const char* const at = text_.data() + OffsetOf(ref);
                        __builtin_prefetch(IsPacked(ref) ? at : at + r.depth);
                        if (IsPacked(ref))
                            __builtin_prefetch(at + 63);
                        ++ahead_at;
                        return;
                    }
                    ++ahead_run;
                    ahead_at = 0;
                }
            };
            for (; asked < kAhead; ++asked)
                ask();
            std::size_t kept = pushed;
            for (std::size_t r = pushed; r < runs.size(); ++r) {
                const Run found = runs[r];
                if (found.last - found.first <= kCompareRun) {
                    for (std::size_t k = found.first; k < found.last; ++k)
                        ask();
                    SortByText(fill.begin() + found.first, fill.begin() + found.last, found.depth);
                    continue;
                }
                for (std::size_t k = found.first; k < found.last; ++k) {
                    ask();
                    char bytes[8 + kUnpackSlack];
                    fill[k].key = KeyAt(Part(fill[k].ref, found.depth, 8, bytes), 0);
                }
                runs[kept++] = found;
            }
            runs.resize(kept);
        }
    }
}

int TListBox::EndFill(std::size_t given) {
    list_box_detail::PodArray<FillEntry> fill(std::move(fill_));
    const LineRef wanted = given < fill.size() ? fill[given].ref : ~LineRef{0};
    SortFill(fill);
    int found = kError;
    int index = 0;
    lines_ = fill.ConvertInPlace<LineRef>([&](const FillEntry& entry) {
        if (entry.ref == wanted)
            found = index;
        ++index;
        return entry.ref;
    });
    if (observer_ && !lines_.empty())
        observer_->LinesInserted(0, GetCount());
    return found;
}

void TListBox::EndFill(std::vector<int>& places) {
    list_box_detail::PodArray<FillEntry> fill(std::move(fill_));
    // The lines' offsets grow in their order of arrival, so an offset tells which line
    // it was.
    std::vector<std::size_t> arrival(fill.size());
    for (std::size_t i = 0; i < fill.size(); ++i)
        arrival[i] = OffsetOf(fill[i].ref);
    SortFill(fill);
    places.assign(fill.size(), kError);
    for (std::size_t i = 0; i < fill.size(); ++i) {
        const auto at = std::lower_bound(arrival.begin(), arrival.end(), OffsetOf(fill[i].ref));
        places[static_cast<std::size_t>(at - arrival.begin())] = static_cast<int>(i);
    }
    std::vector<std::size_t>().swap(arrival);
    lines_ = fill.ConvertInPlace<LineRef>([](const FillEntry& entry) { return entry.ref; });
    if (observer_ && !lines_.empty())
        observer_->LinesInserted(0, GetCount());
}

void TListBox::AddStrings(std::vector<std::string> lines) {
    if (lines.empty())
        return;
    if (!sorted_ || !lines_.empty()) {
        for (const auto& line : lines)
            AddString(line);
        return;
    }
    std::size_t bytes = 0;
    for (const auto& line : lines)
        bytes += std::max<std::size_t>(line.size(), 1);
    BeginFill(lines.size(), bytes);
    for (const auto& line : lines)
        FillLine(line);
    EndFill();
}

int TListBox::Assign(const TListBoxData& data) {
    std::size_t wanted = SIZE_MAX;
    for (int index : data.SelIndices)
        if (index >= 0 && index < static_cast<int>(data.Strings.size())) {
            wanted = static_cast<std::size_t>(index);
            break;
        }
    std::size_t bytes = 0;
    for (const auto& line : data.Strings)
        bytes += std::max<std::size_t>(line.size(), 1);
    BeginFill(data.Strings.size(), bytes);
    for (const auto& line : data.Strings)
        FillLine(line);
    const int selected = EndFill(wanted);
    SetSelIndex(selected);
    return selected;
}

int TListBox::InsertString(std::string_view line, int index) {
    if (index < -1 || index > GetCount())
        return kError;
    if (index == -1)
        index = GetCount();
    lines_.InsertAt(static_cast<std::size_t>(index), Store(line));
    Inserted(index, 1);
    return index;
}

int TListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount())
        return kError;
    const LineRef ref = lines_[static_cast<std::size_t>(index)];
    dropped_ += StoredSize(ref);
    lines_.EraseAt(static_cast<std::size_t>(index));
    Compact();
    if (selection_ == index)
        selection_ = -1;
    else if (selection_ > index)
        --selection_;
    if (top_ > 0 && top_ >= GetCount())
        top_ = std::max(0, GetCount() - 1);
    if (observer_)
        observer_->LinesRemoved(index, 1);
    return GetCount();
}

void TListBox::ClearList() {
    const int count = GetCount();
    lines_.clear();
    text_.clear();
    dropped_ = 0;
    selection_ = -1;
    top_ = 0;
    if (observer_ && count > 0)
        observer_->LinesRemoved(0, count);
}

std::string_view TListBox::GetString(int index) const {
    if (index < 0 || index >= GetCount())
        return {};
    return TextOf(lines_[static_cast<std::size_t>(index)], unpacked_);
}

int TListBox::FindString(std::string_view prefix, int start) const {
    const int count = GetCount();
    for (int k = 1; k <= count; ++k) {
        const int i = ((start < 0 ? -1 : start) + k) % count;
        const LineRef ref = lines_[static_cast<std::size_t>(i)];
        if (LengthOf(ref) < prefix.size())
            continue;
        char buffer[kUnpackRoom];
        if (CompareListText(Part(ref, 0, prefix.size(), buffer), prefix) == 0)
            return i;
    }
    return kError;
}

int TListBox::SetSelIndex(int index) {
    if (index < -1 || index >= GetCount())
        return kError;
    selection_ = index;
    if (observer_)
        observer_->SelectionChanged(index);
    return 0;
}

int TListBox::SetTopIndex(int index) {
    if (index < 0 || index >= std::max(1, GetCount()))
        return kError;
    top_ = index;
    if (observer_)
        observer_->TopIndexChanged(index);
    return 0;
}

void TListBox::SetTabStops(const std::vector<int>& stops) {
    tab_stops_ = stops;
    if (observer_)
        observer_->TabStopsChanged();
}

void TComboBoxData::AddString(std::string_view text, bool select) {
    strings_.emplace_back(text);
    if (select)
        Select(static_cast<int>(strings_.size()) - 1);
}

void TComboBoxData::Clear() {
    strings_.clear();
    selection_.clear();
    sel_index_ = -1;
}

void TComboBoxData::SelectString(std::string_view text) {
    selection_ = text;
    sel_index_ = -1;
    for (std::size_t i = 0; i < strings_.size(); ++i)
        if (strings_[i] == text) {
            sel_index_ = static_cast<int>(i);
            break;
        }
}

void TComboBoxData::Select(int index) {
    if (index < 0 || index >= static_cast<int>(strings_.size())) {
        sel_index_ = -1;
        return;
    }
    sel_index_ = index;
    selection_ = strings_[static_cast<std::size_t>(index)];
}
