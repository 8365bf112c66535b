/*
 * Checks how ParseResources takes '&' marks out of control and menu texts. One table of spellings
 * goes through all the places that accept a mark, a second holds the spellings that must fail, and
 * the last test parses the program's own script and looks at the letters it really uses. A
 * mnemonic is a byte offset into the stripped text, with -1 for none.
 */
#include "core/resource_set.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// '&' in a control or menu text marks the mnemonic letter, which is kept apart from the
// text; "&&" is an ampersand of the text.
struct Case {
    // The spelling as it stands between the quotes of the script; text and mnemonic are what the
    // parser must make of it.
    const char* written;
    const char* text;
    int mnemonic;
};

// "&&&x" is read from the left: the first pair becomes one '&', the third marks the x, now at
// offset 1. In the last row the accented letter before the blank takes two bytes, so the mark
// lands on 6, not 5.
const Case kCases[] = {
    {"Quit", "Quit", -1},
    {"&Quit", "Quit", 0},
    {"Show &All", "Show All", 5},
    {"Salt && Pepper", "Salt & Pepper", -1},
    {"&&&x", "&x", 1},
    {"Caf\xC3\xA9 &\xC3\xA9t\xC3\xA9", "Caf\xC3\xA9 \xC3\xA9t\xC3\xA9", 6},
};

TEST(ResourceMnemonics, AreKeptApartFromControlAndMenuTexts) {
    for (const Case& c : kCases) {
        // The same spelling is put in four places: a control, a popup, an item inside that popup
        // and an item directly on the menu bar.
        const std::string script =
            std::string("DIALOG d\n  RECT 0 0 10 10\n  CONTROL 1 pushbutton \"") + c.written +
            "\" 0 0 5 5\nEND\nMENU m\n  POPUP \"" + c.written + "\"\n    ITEM \"" + c.written +
            "\" 7\n  END\n  ITEM \"" + c.written + "\" 8\nEND\n";
        ResourceSet set;
        std::string error;
        ASSERT_TRUE(ParseResources(script, &set, &error)) << c.written << ": " << error;
        const ControlTemplate& control = set.dialogs.at(0).controls.at(0);
        const MenuItem& popup = set.menus.at(0).items.at(0);
        const MenuItem& bar_item = set.menus.at(0).items.at(1);
        for (const auto& [text, mnemonic] :
             {std::pair{control.text, control.mnemonic}, std::pair{popup.text, popup.mnemonic},
              std::pair{popup.items.at(0).text, popup.items.at(0).mnemonic},
              std::pair{bar_item.text, bar_item.mnemonic}}) {
            EXPECT_EQ(text, c.text) << c.written;
            EXPECT_EQ(mnemonic, c.mnemonic) << c.written;
        }
    }
}

TEST(ResourceMnemonics, AStrayOrSecondAmpersandIsAFault) {
    const std::pair<const char*, const char*> faults[] = {
        {"Quit&", "line 3: '&' marks no letter in control text"},
        {"Quit & Go", "line 3: '&' marks no letter in control text"},
        {"&Quit &Go", "line 3: two mnemonics in one control text"},
    };
    // The blank after '&' in "Quit & Go" is no letter, so it fails just as a mark at the end does.
    for (const auto& [written, message] : faults) {
        ResourceSet set;
        std::string error;
        EXPECT_FALSE(ParseResources(std::string("DIALOG d\n  RECT 0 0 10 10\n  CONTROL 1 "
                                                "pushbutton \"") +
                                        written + "\" 0 0 5 5\nEND\n",
                                    &set, &error))
            << written;
        EXPECT_EQ(error, message) << written;
    }
    ResourceSet set;
    std::string error;
    EXPECT_FALSE(
        ParseResources("MENU m\n  POPUP \"&a&b\"\n    ITEM \"x\" 1\n  END\nEND\n", &set, &error));
    EXPECT_EQ(error, "line 2: two mnemonics in one popup text");
}

// The program's menus and main-window buttons carry the letters the desktop user reaches
// them by; none is taken twice in one window.
TEST(ResourceMnemonics, TheProgramsLetters) {
    std::ifstream in(QUILLANE_RESOURCE_SCRIPT, std::ios::binary);
    std::ostringstream script;
    script << in.rdbuf();
    ResourceSet set;
    std::string error;
    ASSERT_TRUE(ParseResources(script.str(), &set, &error)) << error;
    // Gives '\0' for a text without a mark, so an unmarked item on the menu bar would spoil the
    // comparison with "FSOH".
    const auto letter = [](const std::string& text, int mnemonic) {
        return mnemonic < 0 ? '\0' : text[static_cast<std::size_t>(mnemonic)];
    };
    std::string taken;
    const MenuTemplate* menu = set.FindMenu("MAINMENU");
    ASSERT_NE(menu, nullptr);
    for (const MenuItem& item : menu->items)
        taken += letter(item.text, item.mnemonic);
    EXPECT_EQ(taken, "FSOH");
    // The buttons are added to the menu's letters in script order, because both are reached from
    // the same window. Controls without a mark are passed over.
    for (const ControlTemplate& c : set.FindDialog("INIT_DIALOG")->controls)
        if (c.mnemonic >= 0)
            taken += static_cast<char>(std::toupper(letter(c.text, c.mnemonic)));
    EXPECT_EQ(taken, "FSOHQPELDUA");
    // In every dialog each letter leads to one control only.
    for (const DialogTemplate& d : set.dialogs) {
        std::string letters;
        for (const ControlTemplate& c : d.controls)
            if (c.mnemonic >= 0) {
                const char l = static_cast<char>(std::toupper(letter(c.text, c.mnemonic)));
                EXPECT_EQ(letters.find(l), std::string::npos) << d.name << " " << c.text;
                letters += l;
            }
    }
}

} // namespace
