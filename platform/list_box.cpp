#include "platform/list_box.h"

#include <algorithm>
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

// The text with its letters folded: byte order of keys is the list's order of texts.
std::string SortKey(std::string_view text) {
    std::string key(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        key[i] = static_cast<char>(FoldCase(static_cast<unsigned char>(text[i])));
    return key;
}

const std::string kNoLine;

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

void TListBox::Inserted(int index, int count) {
    if (selection_ >= index)
        selection_ += count;
    if (observer_)
        observer_->LinesInserted(index, count);
}

int TListBox::AddString(std::string_view line) {
    auto at = lines_.end();
    if (sorted_)
        at = std::upper_bound(
            lines_.begin(), lines_.end(), line,
            [](std::string_view l, const std::string& r) { return LessText(l, r); });
    const int index = static_cast<int>(at - lines_.begin());
    lines_.emplace(at, line);
    Inserted(index, 1);
    return index;
}

namespace {

// The order in which one AddString after another would leave lines given to an empty sorted
// list: a stable sort keeps equal lines in the order given. The lines are sorted by their
// folded keys, compared as plain bytes, rather than folding every character at every
// comparison.
std::vector<std::size_t> SortedOrder(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        keys.emplace_back(SortKey(lines[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const auto& key : keys)
        order.push_back(key.second);
    return order;
}

} // namespace

void TListBox::AddStrings(std::vector<std::string> lines) {
    if (lines.empty())
        return;
    if (!sorted_ || !lines_.empty()) {
        for (const auto& line : lines)
            AddString(line);
        return;
    }
    // Filling an empty list; a view hears of the lines at once.
    lines_.clear();
    lines_.reserve(lines.size());
    for (std::size_t from : SortedOrder(lines))
        lines_.push_back(std::move(lines[from]));
    selection_ = -1;
    if (observer_)
        observer_->LinesInserted(0, GetCount());
}

int TListBox::Assign(const TListBoxData& data) {
    ClearList();
    int wanted = -1;
    for (int index : data.SelIndices)
        if (index >= 0 && index < static_cast<int>(data.Strings.size())) {
            wanted = index;
            break;
        }
    int selected = wanted;
    if (sorted_ && !data.Strings.empty()) {
        const std::vector<std::size_t> order = SortedOrder(data.Strings);
        lines_.reserve(order.size());
        for (std::size_t at = 0; at < order.size(); ++at) {
            if (static_cast<int>(order[at]) == wanted)
                selected = static_cast<int>(at);
            lines_.push_back(data.Strings[order[at]]);
        }
    } else {
        lines_ = data.Strings;
    }
    if (observer_ && !lines_.empty())
        observer_->LinesInserted(0, GetCount());
    SetSelIndex(selected);
    return selected;
}

int TListBox::InsertString(std::string_view line, int index) {
    if (index < -1 || index > GetCount())
        return kError;
    if (index == -1)
        index = GetCount();
    lines_.emplace(lines_.begin() + index, line);
    Inserted(index, 1);
    return index;
}

int TListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount())
        return kError;
    lines_.erase(lines_.begin() + index);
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
    selection_ = -1;
    top_ = 0;
    if (observer_ && count > 0)
        observer_->LinesRemoved(0, count);
}

const std::string& TListBox::GetString(int index) const {
    if (index < 0 || index >= GetCount())
        return kNoLine;
    return lines_[static_cast<std::size_t>(index)];
}

int TListBox::FindString(std::string_view prefix, int start) const {
    const int count = GetCount();
    for (int k = 1; k <= count; ++k) {
        const int i = ((start < 0 ? -1 : start) + k) % count;
        const std::string& line = lines_[static_cast<std::size_t>(i)];
        if (line.size() >= prefix.size() &&
            CompareListText(std::string_view(line).substr(0, prefix.size()), prefix) == 0)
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
