#pragma once

// The lines of a list box, kept apart from any window so that the data code can fill a
// list and the window layer shows the same list. Lines are cp1252 text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The order of a sorted list box: letter case is ignored (A-Z and the cp1252 capitals fold
// to lower case), then character codes are compared.
int CompareListText(std::string_view a, std::string_view b);

struct TListBoxData;

// What a screen reader says for each line of a list, made with the line from the same
// fields. The texts lie one after another in blocks of 64 KiB: a list of 100,000 lines
// costs their words and 8 bytes a line, with no allocation for each line and none that
// grows by copying. A line without words of its own has an empty text (a view then reads
// its fields), as has one past the first 4 GiB of words; a text is cut to 64 KiB.
class SpokenTexts {
public:
    std::size_t Size() const { return spans_.size(); }
    // The text of line i; empty for a line past the end. Valid until the texts next change.
    std::string_view Get(std::size_t i) const;
    void Reserve(std::size_t lines);
    void Append(std::string_view text);
    // Inserts before line i (at most Size()).
    void Insert(std::size_t i, std::string_view text);
    void Erase(std::size_t i);
    void Clear();
    // The texts in a new order: line k becomes the one that was line from[k] (past the end:
    // none).
    void Reorder(const std::vector<int>& from);

private:
    static constexpr std::size_t kBlockBits = 16;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
    static constexpr std::size_t kMostBlocks = std::size_t{1} << (32 - kBlockBits);
    struct Span {
        std::uint32_t start; // the block's number, then the offset within it
        std::uint32_t size;
    };
    Span Store(std::string_view text);
    void Compact();

    // Each block is filled up to its first size, never past kBlockSize; a text is never
    // split between two.
    std::vector<std::string> blocks_;
    std::vector<Span> spans_;
    std::size_t stored_ = 0; // the bytes in blocks_
    std::size_t unused_ = 0; // of them, those of erased texts
};

class TListBox {
public:
    // Told of every change, so that a view can follow the lines.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void LinesInserted(int index, int count) = 0;
        virtual void LinesRemoved(int index, int count) = 0;
        virtual void SelectionChanged(int index) = 0;
        virtual void TopIndexChanged(int index) = 0;
        virtual void TabStopsChanged() = 0;
    };

    static constexpr int kError = -1;

    explicit TListBox(bool sorted = true) : sorted_(sorted) {}

    // Adds a line, with what a screen reader says for it (none: its fields): in a sorted
    // list at its place (after any equal lines), otherwise at the end. Returns its index.
    int AddString(std::string_view line, std::string_view spoken = {});
    // Adds many lines, as calling AddString for each in turn would.
    void AddStrings(std::vector<std::string> lines);
    // Replaces the lines with these, placed as ClearList and then AddString for each in turn
    // would place them, in one sort and with one notice to the observer; spoken.Get(i) is
    // what a screen reader says for lines[i]. Returns where each line went: element i is the
    // index of lines[i].
    std::vector<int> Fill(std::vector<std::string> lines, SpokenTexts spoken = {});
    // Fills the list from a transfer as Fill does, then selects the line that the transfer's
    // first valid selected index names (none when there is none). Returns the selection.
    int Assign(const TListBoxData& data);
    // Inserts at index (-1: at the end) without sorting, with what a screen reader says for
    // the line (none: its fields). Returns the index or kError.
    int InsertString(std::string_view line, int index, std::string_view spoken = {});
    // Returns the number of lines left, or kError for a bad index.
    int DeleteString(int index);
    void ClearList();

    int GetCount() const { return static_cast<int>(lines_.size()); }
    // The text of a line; empty for a bad index. Valid until the list next changes.
    const std::string& GetString(int index) const;
    // What a screen reader says for a line, as it was given with the line; empty when it was
    // given none or for a bad index. Valid until the list next changes.
    std::string_view GetSpoken(int index) const;
    // Index of the first line from start + 1 on (wrapping) that begins with prefix, case
    // ignored as in sorting; kError when none.
    int FindString(std::string_view prefix, int start = -1) const;

    int GetSelIndex() const { return selection_; }
    // Selects a line (-1: none). Returns kError for a bad index.
    int SetSelIndex(int index);

    int GetTopIndex() const { return top_; }
    int SetTopIndex(int index);

    bool IsSorted() const { return sorted_; }

    // Tab stops in quarters of the list font's average character width.
    void SetTabStops(const std::vector<int>& stops);
    const std::vector<int>& GetTabStops() const { return tab_stops_; }

    void SetObserver(Observer* observer) { observer_ = observer; }

private:
    void Inserted(int index, int count);

    std::vector<std::string> lines_;
    SpokenTexts spoken_; // beside lines_, one for each line
    bool sorted_;
    int selection_ = -1;
    int top_ = 0;
    std::vector<int> tab_stops_;
    Observer* observer_ = nullptr;
};

// What a dialog transfer gives a list box: its lines, what a screen reader says for each
// (Spoken.Get(i) for Strings[i]) and which of them are selected.
struct TListBoxData {
    std::vector<std::string> Strings;
    std::vector<int> SelIndices;
    SpokenTexts Spoken;

    void AddString(std::string_view line, bool select = false) {
        if (select)
            SelIndices.push_back(static_cast<int>(Strings.size()));
        Strings.emplace_back(line);
    }
    // A line with what a screen reader says for it.
    void AddLine(std::string_view line, std::string_view spoken, bool select = false) {
        while (Spoken.Size() < Strings.size())
            Spoken.Append({});
        Spoken.Append(spoken);
        AddString(line, select);
    }
    void Clear() {
        Strings.clear();
        SelIndices.clear();
        Spoken.Clear();
    }
};

// The data of a combo box that a dialog transfer exchanges: its list, the text in its edit
// field and the index of the selected list entry (-1: none).
class TComboBoxData {
public:
    void AddString(std::string_view text, bool select = false);
    void Clear();
    // Selects the first entry equal to text (case-sensitive); the selection text becomes
    // text whether or not an entry matches.
    void SelectString(std::string_view text);
    void Select(int index);

    const std::vector<std::string>& GetStrings() const { return strings_; }
    const std::string& GetSelection() const { return selection_; }
    int GetSelIndex() const { return sel_index_; }
    void SetSelection(std::string_view text) { selection_ = text; }

private:
    std::vector<std::string> strings_;
    std::string selection_;
    int sel_index_ = -1;
};
