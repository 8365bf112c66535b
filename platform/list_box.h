#pragma once

// The lines of a list box, kept apart from any window so that the data code can fill a
// list and the window layer shows the same list. Lines are cp1252 text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The order of a sorted list box: letter case is ignored (A-Z and the cp1252 capitals fold
// to lower case), then character codes are compared.
int CompareListText(std::string_view a, std::string_view b);

struct TListBoxData;

namespace list_box_detail {

// A growable array of plain values in memory from malloc: a block can shrink where it lies,
// and its values can be turned into smaller ones within it, so that a list's fill never holds
// its sort entries and its lines' places in two blocks at once.
template <class T> class PodArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    template <class> friend class PodArray;

public:
    PodArray() = default;
    PodArray(PodArray&& other) noexcept
        : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
        other.Forget();
    }
    PodArray& operator=(PodArray&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = other.data_;
            size_ = other.size_;
            capacity_ = other.capacity_;
            other.Forget();
        }
        return *this;
    }
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    ~PodArray() { std::free(data_); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    void clear() { size_ = 0; }
    // Gives the block back.
    void Release() {
        std::free(data_);
        Forget();
    }
    void reserve(std::size_t n) {
        if (n > capacity_)
            Reallocate(n);
    }
    // Room for n more values at the end, which Grow(n) then counts in.
    T* Room(std::size_t n) {
        if (size_ + n > capacity_)
            Reallocate(std::max(size_ + n, 2 * capacity_));
        return data_ + size_;
    }
    void Grow(std::size_t n) { size_ += n; }
    void Append(const T* values, std::size_t n) {
        if (n == 0)
            return;
        std::memcpy(Room(n), values, n * sizeof(T));
        size_ += n;
    }
    void push_back(const T& value) {
        if (size_ == capacity_)
            Reallocate(capacity_ < 8 ? 8 : 2 * capacity_);
        data_[size_++] = value;
    }
    void InsertAt(std::size_t at, const T& value) {
        const T copy = value;
        if (size_ == capacity_)
            Reallocate(capacity_ < 8 ? 8 : 2 * capacity_);
        std::memmove(data_ + at + 1, data_ + at, (size_ - at) * sizeof(T));
        data_[at] = copy;
        ++size_;
    }
    void EraseAt(std::size_t at) {
        std::memmove(data_ + at, data_ + at + 1, (size_ - at - 1) * sizeof(T));
        --size_;
    }
    // The values that convert makes of these, in this block, shrunk to fit; this array is
    // left empty. Value i is read before value i of the result is written over it.
    template <class U, class Convert> PodArray<U> ConvertInPlace(Convert convert) {
        static_assert(sizeof(U) <= sizeof(T) && alignof(U) <= alignof(T));
        auto* bytes = reinterpret_cast<unsigned char*>(data_);
        for (std::size_t i = 0; i < size_; ++i) {
            const T value = *std::launder(reinterpret_cast<T*>(bytes + i * sizeof(T)));
            ::new (bytes + i * sizeof(U)) U(convert(value));
        }
        PodArray<U> out;
        out.data_ = std::launder(reinterpret_cast<U*>(bytes));
        out.size_ = size_;
        out.capacity_ = capacity_ * sizeof(T) / sizeof(U);
        Forget();
        if (out.size_ == 0)
            out.Release();
        else
            out.Reallocate(out.size_);
        return out;
    }

private:
    void Reallocate(std::size_t n) {
        void* block = std::realloc(data_, n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        data_ = static_cast<T*>(block);
        capacity_ = n;
    }
    void Forget() {
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace list_box_detail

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

    // Adds a line: in a sorted list at its place (after any equal lines), otherwise at the
    // end. Returns its index. A line keeps at most kMaxLine characters.
    int AddString(std::string_view line);
    // Adds many lines, as calling AddString for each in turn would.
    void AddStrings(std::vector<std::string> lines);
    // Replaces the lines with a transfer's: as ClearList, then AddString for each line in turn,
    // then selecting the line that the transfer's first valid selected index names (none when
    // there is none). Sorts once, so a fill of n lines takes n log n. Returns the selection.
    int Assign(const TListBoxData& data);
    // Inserts at index (-1: at the end) without sorting. Returns the index or kError.
    int InsertString(std::string_view line, int index);
    // Returns the number of lines left, or kError for a bad index.
    int DeleteString(int index);
    void ClearList();

    // A whole refill in n log n: BeginFill empties the list (as ClearList), FillLine takes the
    // lines in turn, and EndFill places them as one AddString after another would have, with
    // one notice to the observer. Between BeginFill and EndFill the list reads as empty and
    // takes no other call. The hints (lines and bytes to come) only size the storage.
    void BeginFill(std::size_t lines_hint = 0, std::size_t bytes_hint = 0);
    void FillLine(std::string_view line);
    // Returns where the line given as number `given` (0 for the first) now stands; kError
    // when there was no such line.
    int EndFill(std::size_t given = 0);
    // The same end of a fill, telling where every line went: places[i] is the index of the
    // line given as number i.
    void EndFill(std::vector<int>& places);

    int GetCount() const { return static_cast<int>(lines_.size()); }
    // The text of a line; empty for a bad index. Valid until the list next changes or
    // GetString is next called.
    std::string_view GetString(int index) const;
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

    static constexpr std::size_t kMaxLine = (std::size_t{1} << 24) - 1;

    void SetObserver(Observer* observer) { observer_ = observer; }

private:
    // Where a line's text lies in text_: the offset in the low 39 bits, whether it is packed
    // in bit 39, the length of its text above.
    using LineRef = std::uint64_t;
    static constexpr LineRef kPacked = LineRef{1} << 39;
    static std::size_t OffsetOf(LineRef ref) { return ref & (kPacked - 1); }
    static bool IsPacked(LineRef ref) { return (ref & kPacked) != 0; }
    static std::size_t LengthOf(LineRef ref) { return ref >> 40; }
    // List lines are laid out in columns padded with blanks. A line of up to kPackMax
    // characters that is the shorter for it is kept packed: each run of blanks, with the tab
    // after it, as a control byte or two; a control byte of the text other than the tab as a
    // zero byte and itself.
    // Lines of the program's lists are shorter; a longer line's sort would pay for reading
    // it packed with each key it takes further in.
    static constexpr std::size_t kPackMax = 64;
    // Characters [from, from + n) of a packed line's text, into out, which has room for n
    // and kUnpackSlack bytes more; returns how many there were.
    static constexpr std::size_t kUnpackSlack = 16;
    static constexpr std::size_t kUnpackRoom = kPackMax + kUnpackSlack;
    std::size_t Unpack(LineRef ref, std::size_t from, std::size_t n, char* out) const;
    // Characters [from, from + n) of a line's text: where they lie, or unpacked into buffer,
    // which has room for n (or kPackMax, the longest packed line) and kUnpackSlack more.
    std::string_view Part(LineRef ref, std::size_t from, std::size_t n, char* buffer) const {
        if (IsPacked(ref))
            return std::string_view(buffer, Unpack(ref, from, n, buffer));
        const std::size_t length = LengthOf(ref);
        return std::string_view(text_.data() + OffsetOf(ref), length)
            .substr(std::min(from, length), n);
    }
    // The whole text of a line (buffer of kUnpackRoom bytes).
    std::string_view TextOf(LineRef ref, char* buffer) const {
        return Part(ref, 0, LengthOf(ref), buffer);
    }
    // The bytes that a line takes in text_.
    std::size_t StoredSize(LineRef ref) const;
    // Stores a line's text at the end of text_.
    LineRef Store(std::string_view line);
    struct FillEntry;
    // Up to this many lines that agree on their first bytes are sorted by comparing texts.
    static constexpr std::size_t kCompareRun = 32;
    // Sorts the entries of at most kCompareRun lines that agree on their first depth bytes
    // by their texts, equal texts in their order of arrival.
    void SortByText(FillEntry* first, FillEntry* last, std::size_t depth) const;
    // Gives a fill's n entries their first sort keys; returns where the keys' bytes end.
    std::size_t FirstKeys(FillEntry* fill, std::size_t n) const;
    // Puts a fill's entries in list order (a sorted list) or leaves them (an unsorted one).
    void SortFill(list_box_detail::PodArray<FillEntry>& fill);
    // Drops the text of removed lines once it outweighs the lines kept.
    void Compact();
    void Inserted(int index, int count);

    // Every line's text, one after another, in the order stored; not in list order. Keeping
    // the lines in one block costs each line its text and eight bytes, where a string per line
    // would cost a heap block and a string object besides.
    list_box_detail::PodArray<char> text_;
    std::size_t dropped_ = 0;            // bytes of text_ that no line uses
    mutable char unpacked_[kUnpackRoom]; // the text of the packed line that GetString gave last
    list_box_detail::PodArray<LineRef> lines_;
    // The lines of a fill in progress, with their sort keys.
    struct FillEntry {
        std::uint64_t key;
        LineRef ref;
    };
    list_box_detail::PodArray<FillEntry> fill_;
    // What the first bytes of a fill's lines have in common.
    struct Survey {
        static constexpr std::size_t kLook = 32;
        unsigned char first[kLook] = {};
        unsigned char differ[kLook] = {}; // the bits in which some line differs from the first
        std::size_t shortest = SIZE_MAX;
    };
    Survey survey_;
    bool sorted_;
    int selection_ = -1;
    int top_ = 0;
    std::vector<int> tab_stops_;
    Observer* observer_ = nullptr;
};

// What a dialog transfer gives a list box: its lines and which of them are selected.
struct TListBoxData {
    std::vector<std::string> Strings;
    std::vector<int> SelIndices;

    void AddString(std::string_view line, bool select = false) {
        if (select)
            SelIndices.push_back(static_cast<int>(Strings.size()));
        Strings.emplace_back(line);
    }
    void Clear() {
        Strings.clear();
        SelIndices.clear();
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
