#include "core/list_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies each line into its own string, so that the result can be compared after the list has
// changed.
std::vector<std::string> Lines(const TListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.emplace_back(list.GetString(i));
    return out;
}

TEST(ListBoxOrder, IgnoresCaseThenComparesCodes) {
    EXPECT_EQ(CompareListText("abc", "ABC"), 0);
    EXPECT_LT(CompareListText("apple", "Banana"), 0);
    EXPECT_LT(CompareListText("03/15/    \tWed.", "03/15/1995\tWed."), 0); // blank before digits
    EXPECT_LT(CompareListText("Zebra", "\xE9t\xE9"), 0);                   // codes above 127 last
    EXPECT_EQ(CompareListText("\xC9T\xC9", "\xE9t\xE9"), 0);               // cp1252 capitals fold
    // Capital and small letter are not a fixed distance apart in cp1252: 0x10 here, 0x60 in the
    // next pair and 0x20 for the accented letters above.
    EXPECT_EQ(CompareListText("\x8A", "\x9A"), 0);
    EXPECT_EQ(CompareListText("\x9F", "\xFF"), 0);
    // These two signs are 0x20 apart, just like the letter pairs around them, so folding that
    // whole range by adding 0x20 would wrongly make them equal.
    EXPECT_NE(CompareListText("\xD7", "\xF7"), 0); // multiplication and division signs
    EXPECT_LT(CompareListText("ab", "abc"), 0);
    EXPECT_LT(CompareListText("[", "A"), 0); // capitals compare as lower case, after "["
}

TEST(ListBox, AddStringInsertsAtTheSortedPlaceAfterEqualLines) {
    TListBox list;
    EXPECT_EQ(list.AddString("b"), 0);
    EXPECT_EQ(list.AddString("A"), 0);
    EXPECT_EQ(list.AddString("a"), 1); // equal to "A": goes after it
    EXPECT_EQ(list.AddString("C"), 3);
    // The list is A, a, b, C at this point. "B" equals "b" at 2, so it goes in at 3 and pushes "C"
    // to 4.
    EXPECT_EQ(list.AddString("B"), 3);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "a", "b", "B", "C"}));
}

TEST(ListBox, AddStringsPlacesLinesAsOneAddStringAfterAnother) {
    std::mt19937 rng(11);
    // Many entries differ only in case, which makes lines that compare equal but read differently;
    // a bulk add that swapped two of them would show up in the comparison.
    const char* pool[] = {"a", "A", "b", "B", "ab", "Ab", "aB", "\xE9", "\xC9", "0", " "};
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> lines;
        const int n = static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i)
            lines.push_back(std::string(pool[rng() % std::size(pool)]) +
                            pool[rng() % std::size(pool)]);
        TListBox one_by_one, bulk;
        for (const auto& l : lines)
            one_by_one.AddString(l);
        bulk.AddStrings(lines);
        ASSERT_EQ(Lines(bulk), Lines(one_by_one));
        // and on a list that already holds lines
        bulk.AddStrings(lines);
        // The same lines once more: each must land behind its equals from the first pass, not
        // before them.
        for (const auto& l : lines)
            one_by_one.AddString(l);
        ASSERT_EQ(Lines(bulk), Lines(one_by_one));
    }
}

TEST(ListBox, AssignFillsAsAddStringAfterAnotherAndMapsTheSelection) {
    std::mt19937 rng(7);
    const char* pool[] = {"a", "A", "b", "ab", "Ab", "\xE9", "\xC9", "0"};
    for (int round = 0; round < 200; ++round) {
        TListBoxData data;
        const int n = static_cast<int>(rng() % 20);
        // With no lines there is nothing to pick, and -1 stands for no selection; this also avoids
        // a remainder by zero.
        const int pick = n ? static_cast<int>(rng() % static_cast<unsigned>(n)) : -1;
        for (int i = 0; i < n; ++i)
            data.AddString(std::string(pool[rng() % std::size(pool)]) + std::to_string(i % 3),
                           i == pick);
        TListBox one_by_one, bulk;
        // Assign must replace this line and drop its selection, or the rounds without a pick would
        // not end at -1.
        bulk.AddString("old line");
        bulk.SetSelIndex(0);
        int expected = -1;
        std::vector<int> position; // where each added line stands so far
        for (int i = 0; i < n; ++i) {
            const int at = one_by_one.AddString(data.Strings[static_cast<std::size_t>(i)]);
            // A line inserted at a place moves each earlier line at or behind that place down by
            // one. If the first line stood at 0 and the second also goes in at 0, the positions
            // become 1 and 0.
            for (int& p : position)
                p += p >= at;
            position.push_back(at);
        }
        if (pick >= 0)
            expected = position[static_cast<std::size_t>(pick)];
        EXPECT_EQ(bulk.Assign(data), expected);
        ASSERT_EQ(Lines(bulk), Lines(one_by_one));
        EXPECT_EQ(bulk.GetSelIndex(), expected);
    }
    TListBoxData bad;
    bad.Strings = {"b", "a"};
    bad.SelIndices = {7, 0}; // the first index that names a line counts
    TListBox list;
    // Index 7 names no line and is passed over; index 0 names "b", which sorting moves behind "a"
    // to 1. In the unsorted list below it stays at 0.
    EXPECT_EQ(list.Assign(bad), 1);
    TListBox unsorted(false);
    EXPECT_EQ(unsorted.Assign(bad), 0);
    EXPECT_EQ(Lines(unsorted), (std::vector<std::string>{"b", "a"}));
}

TEST(ListBox, SelectionStaysWithItsLine) {
    TListBox list;
    list.AddString("m");
    ASSERT_EQ(list.SetSelIndex(0), 0);
    list.AddString("a");
    // "a" went in ahead of "m", so the selected index moves from 0 to 1, while "z" behind it
    // changes nothing.
    EXPECT_EQ(list.GetSelIndex(), 1);
    list.AddString("z");
    EXPECT_EQ(list.GetSelIndex(), 1);
    // DeleteString returns the number of lines left, not an index.
    EXPECT_EQ(list.DeleteString(0), 2);
    EXPECT_EQ(list.GetSelIndex(), 0);
    EXPECT_EQ(list.DeleteString(0), 1);
    // Deleting the selected line clears the selection; it does not pass to "z", which now stands
    // at 0.
    EXPECT_EQ(list.GetSelIndex(), -1);
    EXPECT_EQ(list.SetSelIndex(5), TListBox::kError);
}

TEST(ListBox, InsertDeleteAndBadIndices) {
    TListBox list;
    list.AddString("b");
    list.AddString("d");
    EXPECT_EQ(list.InsertString("z", 0), 0); // no sorting on insert
    // An index of -1 appends, even in a sorted list, and the return value is the new line's index.
    EXPECT_EQ(list.InsertString("a", -1), 3);
    EXPECT_EQ(list.InsertString("x", 9), TListBox::kError);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"z", "b", "d", "a"}));
    EXPECT_EQ(list.DeleteString(4), TListBox::kError);
    // A bad index reads as empty text, so the result alone cannot tell it from an empty line.
    EXPECT_EQ(list.GetString(-1), "");
    // The search ignores case, so "D" finds "d".
    EXPECT_EQ(list.FindString("D"), 2);
    EXPECT_EQ(list.FindString("q"), TListBox::kError);
    list.ClearList();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetSelIndex(), -1);
}

// Lines that agree on many leading bytes, differ only in case or far in, are prefixes of one
// another, hold a zero byte or are empty: each must stand where AddString would put it.
TEST(ListBox, FillPlacesLongAndAlikeLinesAsOneAddStringAfterAnother) {
    std::mt19937 rng(23);
    const std::string pool[] = {"03/15/1995\tWed.\t",
                                "03/15/1995\tWED.\t",
                                "03/15/",
                                "x",
                                "X",
                                std::string("\0", 1),
                                "",
                                "12345678",
                                "1234567",
                                "\xC9",
                                "\xE9",
                                "Zed",
                                " "};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> lines;
        const int n = static_cast<int>(rng() % 40);
        // Every other round lays the lines out in columns, as list lines are: the same
        // separators at the same places, now and then a line too short to have them.
        const bool columns = round % 2 == 1;
        for (int i = 0; i < n; ++i) {
            std::string line;
            // Takes one character from each of the five columns, giving a start such as "A/x/" and
            // a tab. About one line in sixteen goes without it.
            if (columns && rng() % 16 != 0)
                for (const char* column : {"aA1", "/", "xX", "/", "\t"})
                    line += column[rng() % std::strlen(column)];
            for (int k = static_cast<int>(rng() % 6); k > 0; --k)
                line += pool[rng() % std::size(pool)];
            lines.push_back(line);
        }
        TListBox one_by_one, filled;
        std::vector<int> position; // where each line given stands so far
        for (const auto& l : lines) {
            // Tracks where each given line stands, in the order given, because Fill returns its
            // places in that order and not in list order.
            const int at = one_by_one.AddString(l);
            for (int& p : position)
                p += p >= at;
            position.push_back(at);
        }
        // Fill replaces what the list holds, so this line must be gone and must not shift the
        // places.
        filled.AddString("stale");
        EXPECT_EQ(filled.Fill(lines), position);
        ASSERT_EQ(Lines(filled), Lines(one_by_one));
    }
}

// A large fill's order is the list's order, equal lines in the order given.
TEST(ListBox, ALargeFillKeepsTheListOrder) {
    std::mt19937 rng(5);
    const std::string pool[] = {"03/15/1995\tWed.\t",
                                "03/15/1995\tWED.\t",
                                "03/1",
                                "x",
                                "X",
                                std::string("\0", 1),
                                "",
                                "12345678",
                                "\xC9",
                                "\xE9",
                                " "};
    // Up to four pieces from eleven make at most 16,105 combinations, so 300,000 lines are bound
    // to hold very many equal ones, and their order among themselves is tested as well.
    std::vector<std::string> lines(300'000);
    for (std::string& line : lines)
        for (int k = static_cast<int>(rng() % 5); k > 0; --k)
            line += pool[rng() % std::size(pool)];
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort must be stable, since equal lines have to keep the order given. Afterwards order[i]
    // is the index of the given line that belongs at place i.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return CompareListText(lines[a], lines[b]) < 0;
    });
    TListBox list;
    // The returned places are the inverse of order. For the lines c, a, b, order is 1, 2, 0 and
    // the places are 2, 0, 1, so places[order[0]] is places[1], which is 0.
    const std::vector<int> places = list.Fill(lines);
    ASSERT_EQ(list.GetCount(), static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(places[order[i]], static_cast<int>(i)) << i;
    for (std::size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(list.GetString(static_cast<int>(i)), lines[order[i]]) << i;
}

TEST(ListBox, LinesSurviveDeletesAndCopiesOfTheirOwnText) {
    TListBox list;
    std::vector<std::string> expected;
    for (int i = 0; i < 400; ++i) {
        // The number makes each line different, so the plain sort below, which does not keep equal
        // elements in order, still has one possible result.
        const std::string line =
            std::string(40, static_cast<char>('a' + i % 26)) + std::to_string(1000 + i);
        list.AddString(line);
        expected.push_back(line);
    }
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return CompareListText(a, b) < 0; });
    // Deleting most lines leaves the rest as they were.
    for (int i = 399; i >= 0; --i)
        if (i % 10 != 3) {
            // Going from the last index down keeps the indices still to come valid in both the
            // list and the expected lines. Those ending in 3 stay, which leaves 40 of 400.
            list.DeleteString(i);
            expected.erase(expected.begin() + i);
        }
    ASSERT_EQ(Lines(list), expected);
    // A line added from the list's own text, while the text grows.
    for (int i = 0; i < 40; ++i) {
        // The expected text is taken before the insertion, so nothing the insertion does to the
        // list can change it.
        const std::string copy(list.GetString(0));
        list.InsertString(list.GetString(0), -1);
        expected.push_back(copy);
    }
    EXPECT_EQ(Lines(list), expected);
    // The appended copies have left the list out of order, yet an empty line compares below all of
    // them and must still come first.
    list.AddString("");
    EXPECT_EQ(list.GetString(0), "");
}

// Lines padded with runs of blanks before tabs and elsewhere, some with zero and other
// control bytes, short and long: each must read back exactly, sort, find and survive deletes.
TEST(ListBox, BlankRunsAndControlBytesReadBackExactlyAndInOrder) {
    std::mt19937 rng(31);
    const std::string pool[] = {"Person 306",
                                "   ",
                                "    ",
                                " ",
                                "  ",
                                "\t",
                                " \t",
                                std::string(25, ' ') + "\t",
                                "x",
                                "X",
                                std::string(2, '\0'),
                                std::string(1, '\0'),
                                "\x01",
                                "\x08\x0a",
                                "\x1f",
                                "Birthday",
                                std::string(40, ' '),
                                std::string(240, ' '),
                                std::string(300, ' '),
                                "01/01/1940"};
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        // Pieces join up, so blank runs grow beyond the longest piece: 300 and 240 side by side
        // make 540.
        for (int k = static_cast<int>(rng() % 8); k > 0; --k)
            line += pool[rng() % std::size(pool)];
        lines.push_back(line);
    }
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return CompareListText(lines[a], lines[b]) < 0;
    });
    std::vector<std::string> sorted;
    for (std::size_t i : order)
        sorted.push_back(lines[i]);

    TListBox filled, one_by_one;
    filled.Fill(lines);
    for (const std::string& line : lines)
        one_by_one.AddString(line);
    // Filling at once and adding singly must both give the stable order, so a difference points to
    // the path that broke.
    ASSERT_EQ(Lines(filled), sorted);
    ASSERT_EQ(Lines(one_by_one), sorted);

    // A prefix that ends inside a run of blanks, and a long one.
    const std::string padded = "Person 306" + std::string(5, ' ');
    const int found = filled.FindString(padded);
    ASSERT_NE(found, TListBox::kError);
    // Several lines may begin this way and it does not matter which is found, only that its first
    // 15 bytes match, blanks included.
    EXPECT_EQ(std::string(filled.GetString(found)).substr(0, padded.size()), padded);
    const std::string blanks(280, ' ');
    const int long_found = filled.FindString(blanks);
    // Whether a line starts with 280 blanks depends on the random lines, so the expected answer is
    // worked out from them. A shorter line compares as unequal.
    const bool any_long = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.compare(0, blanks.size(), blanks) == 0;
    });
    EXPECT_EQ(long_found != TListBox::kError, any_long);

    // Most lines go; the rest, and copies of them made from the list's own text, stay whole.
    for (int i = filled.GetCount() - 1; i >= 0; --i)
        if (i % 7 != 2) {
            // Deleting from the end again keeps the lower indices valid. One line in seven stays,
            // 429 of 3000, enough for the 50 copies below.
            filled.DeleteString(i);
            sorted.erase(sorted.begin() + i);
        }
    ASSERT_EQ(Lines(filled), sorted);
    for (int i = 0; i < 50; ++i) {
        // Appending leaves the first 50 lines where they are, so index i names the same line in
        // the list and in the expected lines.
        filled.InsertString(filled.GetString(i), -1);
        sorted.push_back(sorted[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(Lines(filled), sorted);
}

// Each line's words are those given with it, wherever sorting, inserting and deleting put
// the line, in a list of more words than one block holds and after many changes.
TEST(ListBoxWords, EachLineKeepsTheWordsGivenWithIt) {
    const auto words_of = [](std::string_view line) {
        return "said " + std::string(line) + std::string(40, '.');
    };
    std::mt19937 rng(5);
    std::vector<std::string> lines;
    SpokenTexts words;
    for (int i = 0; i < 3000; ++i) {
        lines.push_back((rng() % 2 ? "L" : "l") + std::to_string(rng() % 1000));
        words.Append(words_of(lines.back()));
    }
    lines.emplace_back("unsaid"); // given no words
    TListBox list;
    list.Fill(lines, words);
    const auto expect_words = [&](const char* when) {
        for (int i = 0; i < list.GetCount(); ++i) {
            const std::string& line = list.GetString(i);
            ASSERT_EQ(list.GetSpoken(i), line == "unsaid" ? "" : words_of(line))
                << when << " " << i;
        }
    };
    expect_words("filled");
    EXPECT_EQ(list.GetSpoken(-1), "");
    EXPECT_EQ(list.GetSpoken(list.GetCount()), "");

    // A line and its words copied from the list itself, at its sorted place and at the end.
    list.AddString(list.GetString(10), list.GetSpoken(10));
    list.InsertString(list.GetString(20), -1, list.GetSpoken(20));
    expect_words("copied");

    // Lines replaced one at a time, as a setup dialog updates its lines, many times over.
    for (int round = 0; round < 20000; ++round) {
        const auto i = static_cast<int>(rng() % static_cast<unsigned>(list.GetCount()));
        const std::string line = "x" + std::to_string(round);
        list.DeleteString(i);
        list.InsertString(line, i, words_of(line));
    }
    expect_words("replaced");

    // A transfer's lines with and without words.
    TListBoxData data;
    data.AddString("b");
    data.AddLine("a", words_of("a"));
    data.AddLine("c", words_of("c"), true);
    EXPECT_EQ(list.Assign(data), 2);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.GetSpoken(0), words_of("a"));
    EXPECT_EQ(list.GetSpoken(1), "");
    EXPECT_EQ(list.GetSpoken(2), words_of("c"));
    list.ClearList();
    EXPECT_EQ(list.GetSpoken(0), "");
}

TEST(ComboBoxData, SelectsOnlyAnExactEntry) {
    TComboBoxData combo;
    combo.AddString("Birthday");
    combo.AddString("Bill");
    combo.SelectString("Bill");
    EXPECT_EQ(combo.GetSelIndex(), 1);
    EXPECT_EQ(combo.GetSelection(), "Bill");
    // Unlike the list box search, the match here is exact in case. The text is still kept as the
    // selection, with index -1 to show that it is no entry.
    combo.SelectString("bill");
    EXPECT_EQ(combo.GetSelIndex(), -1);
    EXPECT_EQ(combo.GetSelection(), "bill");
    // Selecting by index must replace the loose text "bill" with the entry's own text.
    combo.Select(0);
    EXPECT_EQ(combo.GetSelection(), "Birthday");
}

} // namespace
