/*
 * Keeps the lines of a list in order beside what a screen reader says for them, and tells an
 * observer as they change. One case-folding table over cp1252 bytes gives sorted insertion, bulk
 * filling and prefix search the same notion of equal letters. Spoken words lie in shared blocks
 * and are reached through a small packed span for each line, so moving a line leaves its words
 * where they are. The list changes lines and spoken texts at the same index, and settles both
 * before it calls the observer. A dialog's transfer comes in through the bulk fill, which maps its
 * selected index to the line's sorted place.
 */
#include "core/list_box.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// Most capitals lie 0x20 below their small letters: 'A' (0x41) gives 0x61 and 0xC4 gives 0xE4.
// 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
constexpr unsigned char FoldCaseOf(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    // These four capitals lie outside the two ranges and have other distances: 0x8A becomes 0x9A,
    // while 0x9F has its small letter at the very end of the code page.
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
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would not end.
        for (int c = 0; c < 256; ++c)
            folded[c] = FoldCaseOf(static_cast<unsigned char>(c));
    }
};
constexpr FoldTable kFold;

inline unsigned char FoldCase(unsigned char c) {
    return kFold.folded[c];
}

// Lines that differ only in case are less in neither direction, so the sort and the binary search
// treat them as equal and leave their order to arrival.
bool LessText(std::string_view a, std::string_view b) {
    return CompareListText(a, b) < 0;
}

} // namespace

int CompareListText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes compare as unsigned codes, so 0xE4 comes after 'z' (0x7A) even where char is
        // signed.
        const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With the common part equal the shorter text goes first: "Ab" against "abc" gives -1.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string_view SpokenTexts::Get(std::size_t i) const {
    // An empty text has the span {0, 0}, which may exist while there is no block at all, so it
    // must not reach the block lookup.
    if (i >= spans_.size() || spans_[i].size == 0)
        return {};
    const Span span = spans_[i];
    // The high 16 bits of start are the block's number, the low 16 the offset in it: 131172 is
    // block 2, offset 100.
    const std::string& block = blocks_[span.start >> kBlockBits];
    return std::string_view(block).substr(span.start & (kBlockSize - 1), span.size);
}

void SpokenTexts::Reserve(std::size_t lines) {
    spans_.reserve(lines);
}

SpokenTexts::Span SpokenTexts::Store(std::string_view text) {
    text = text.substr(0, kBlockSize);
    if (text.empty())
        return Span{0, 0};
    // A text read from these texts themselves (a line copied within its list) is copied
    // before a new block may move the others (a short block's bytes move with it).
    std::string copy;
    // A text that fills the block exactly still fits. One that would cross the end starts a new
    // block, and the bytes left over in the old one stay unfilled.
    if (blocks_.empty() || blocks_.back().size() + text.size() > kBlockSize) {
        // With 65,536 blocks the number has used up its 16 bits of start; the line then gets an
        // empty text instead of a span that points elsewhere.
        if (blocks_.size() == kMostBlocks)
            return Span{0, 0};
        copy.assign(text);
        text = copy;
        // Room for the full block is taken at once, so the appends that follow do not reallocate
        // it.
        blocks_.emplace_back().reserve(kBlockSize);
    }
    std::string& block = blocks_.back();
    // Built before the append, while the block's size is still the offset at which the text will
    // begin. That offset is at most 65,535, since a full block has no room for a non-empty text.
    const Span span{static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) | block.size()),
                    static_cast<std::uint32_t>(text.size())};
    block.append(text);
    stored_ += text.size();
    return span;
}

void SpokenTexts::Append(std::string_view text) {
    spans_.push_back(Store(text));
}

void SpokenTexts::Insert(std::size_t i, std::string_view text) {
    const Span span = Store(text);
    spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(std::min(i, spans_.size())), span);
}

void SpokenTexts::Erase(std::size_t i) {
    if (i >= spans_.size())
        return;
    // The words stay in their block; only the count of dead bytes grows until a compaction drops
    // them.
    unused_ += spans_[i].size;
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(i));
    // A list whose lines are changed one at a time (a setup dialog's) does not grow for ever.
    if (unused_ > kBlockSize && unused_ > stored_ / 2)
        Compact();
}

void SpokenTexts::Clear() {
    blocks_.clear();
    spans_.clear();
    stored_ = 0;
    unused_ = 0;
}

// The result has as many entries as from, whatever the count before: missing texts become empty
// ones, which is how a fill gets one spoken text for each line.
void SpokenTexts::Reorder(const std::vector<int>& from) {
    std::vector<Span> spans;
    spans.reserve(from.size());
    for (const int i : from)
        spans.push_back(i >= 0 && static_cast<std::size_t>(i) < spans_.size()
                            ? spans_[static_cast<std::size_t>(i)]
                            : Span{0, 0});
    spans_ = std::move(spans);
}

// Copies the texts still in use into fresh blocks. The views from Get point into the old blocks,
// which stay untouched until the final move; that move also brings over the new byte counts, with
// unused_ back at 0.
void SpokenTexts::Compact() {
    SpokenTexts kept;
    kept.Reserve(spans_.size());
    for (std::size_t i = 0; i < spans_.size(); ++i)
        kept.Append(Get(i));
    *this = std::move(kept);
}

// Called once the line and its spoken text are both in place. A selection at or after index moves
// along with its line; -1 is below any index and stays none.
void TListBox::Inserted(int index, int count) {
    if (selection_ >= index)
        selection_ += count;
    if (observer_)
        observer_->LinesInserted(index, count);
}

int TListBox::AddString(std::string_view line, std::string_view spoken) {
    // Relies on the lines already being in CompareListText order. upper_bound gives the place
    // after equal lines, so they keep the order in which they were added.
    const auto at =
        sorted_ ? std::upper_bound(lines_.begin(), lines_.end(), line, LessText) : lines_.end();
    // Taken before the insert, which invalidates the iterator.
    const auto index = static_cast<int>(at - lines_.begin());
    // The new line is made before the insert, which may move a line that it was read from.
    lines_.insert(at, std::string(line));
    spoken_.Insert(static_cast<std::size_t>(index), spoken);
    Inserted(index, 1);
    return index;
}

void TListBox::AddStrings(std::vector<std::string> lines) {
    // An empty list can take the lines in one sort and one notice; otherwise each line is placed
    // and announced singly.
    if (lines_.empty()) {
        Fill(std::move(lines));
        return;
    }
    for (const auto& line : lines)
        AddString(line);
}

std::vector<int> TListBox::Fill(std::vector<std::string> lines, SpokenTexts spoken) {
    ClearList();
    // Each line's number beside its text and the first folded bytes of it. A comparison
    // that the first bytes settle reads nothing else; the texts lie all over the heap, and
    // reading them at every comparison made a fill of 100,000 lines take 72 to 176 ms (the
    // window allows 100 ms). Equal first bytes leave it to the whole texts. A stable sort
    // keeps equal lines in the order given, where AddString after AddString would put them.
    struct Entry {
        std::array<unsigned char, 32> head{}; // zeros past the end
        // Views the string inside lines, which stays put while the sort moves only the entries.
        std::string_view text;
        int given;
    };
    std::vector<Entry> order(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Entry& entry = order[i];
        entry.text = lines[i];
        entry.given = static_cast<int>(i);
        for (std::size_t k = 0; k < entry.head.size() && k < entry.text.size(); ++k)
            entry.head[k] = FoldCase(static_cast<unsigned char>(entry.text[k]));
    }
    // Heads that differ order two lines as their texts do: at the first difference both
    // have a folded byte, or the shorter line has ended (a zero) where the other goes on.
    if (sorted_)
        std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
            if (const int by_head = std::memcmp(a.head.data(), b.head.data(), a.head.size()))
                return by_head < 0;
            // Reached when the heads match, as with two lines that share their first 32 bytes, or
            // when a zero byte in a text looks like the padding.
            return LessText(a.text, b.text);
        });
    std::vector<std::string> placed;
    placed.reserve(lines.size());
    // places and from are inverses. Lines "c", "a", "b" sort to "a", "b", "c": places is {2, 0, 1}
    // (where each given line went) and from is {1, 2, 0} (which given line stands at each place).
    std::vector<int> places(lines.size());
    std::vector<int> from(lines.size());
    for (const Entry& entry : order) {
        places[static_cast<std::size_t>(entry.given)] = static_cast<int>(placed.size());
        from[placed.size()] = entry.given;
        placed.push_back(std::move(lines[static_cast<std::size_t>(entry.given)]));
    }
    lines_ = std::move(placed);
    // The spoken texts arrive in the given order and must follow the lines into the sorted one.
    spoken.Reorder(from);
    spoken_ = std::move(spoken);
    if (observer_ && !lines_.empty())
        observer_->LinesInserted(0, GetCount());
    return places;
}

int TListBox::Assign(const TListBoxData& data) {
    const std::vector<int> places = Fill(data.Strings, data.Spoken);
    int selected = -1;
    for (const int index : data.SelIndices)
        if (index >= 0 && index < GetCount()) {
            selected = places[static_cast<std::size_t>(index)];
            break;
        }
    SetSelIndex(selected);
    return selected;
}

int TListBox::InsertString(std::string_view line, int index, std::string_view spoken) {
    if (index < -1 || index > GetCount())
        return kError;
    if (index == -1)
        index = GetCount();
    lines_.insert(lines_.begin() + index, std::string(line));
    spoken_.Insert(static_cast<std::size_t>(index), spoken);
    Inserted(index, 1);
    return index;
}

int TListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount())
        return kError;
    lines_.erase(lines_.begin() + index);
    spoken_.Erase(static_cast<std::size_t>(index));
    if (selection_ == index)
        selection_ = -1;
    else if (selection_ > index)
        --selection_;
    // Removing the last line while it is on top would leave top_ past the end: with 5 lines and
    // top_ 4, it becomes 3.
    if (top_ > 0 && top_ >= GetCount())
        top_ = std::max(0, GetCount() - 1);
    // Selection and top index are settled by now, so a view that reads them during this call gets
    // the final values.
    if (observer_)
        observer_->LinesRemoved(index, 1);
    return GetCount();
}

void TListBox::ClearList() {
    const int count = GetCount();
    lines_.clear();
    spoken_.Clear();
    selection_ = -1;
    top_ = 0;
    if (observer_ && count > 0)
        observer_->LinesRemoved(0, count);
}

const std::string& TListBox::GetString(int index) const {
    // The result is a reference, so a bad index needs an empty string that outlives the call.
    static const std::string kNone;
    if (index < 0 || index >= GetCount())
        return kNone;
    return lines_[static_cast<std::size_t>(index)];
}

std::string_view TListBox::GetSpoken(int index) const {
    if (index < 0 || index >= GetCount())
        return {};
    return spoken_.Get(static_cast<std::size_t>(index));
}

int TListBox::FindString(std::string_view prefix, int start) const {
    const int count = GetCount();
    for (int k = 1; k <= count; ++k) {
        // The search ends on the start line itself: with 5 lines and start 3 it tries 4, 0, 1, 2,
        // 3. In an empty list the loop does not run, so there is no division by zero.
        const int i = ((start < 0 ? -1 : start) + k) % count;
        const std::string_view line = lines_[static_cast<std::size_t>(i)];
        if (line.size() >= prefix.size() &&
            CompareListText(line.substr(0, prefix.size()), prefix) == 0)
            return i;
    }
    return kError;
}

int TListBox::SetSelIndex(int index) {
    if (index < -1 || index >= GetCount())
        return kError;
    selection_ = index;
    // Sent even when the index is the same as before.
    if (observer_)
        observer_->SelectionChanged(index);
    return 0;
}

int TListBox::SetTopIndex(int index) {
    // The max lets an empty list accept 0, its resting top index.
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
    // Set before the search, so a text that is not in the list still stands in the edit field.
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
        // A bad index clears the list selection but leaves the edit field's text as it was.
        sel_index_ = -1;
        return;
    }
    sel_index_ = index;
    selection_ = strings_[static_cast<std::size_t>(index)];
}
