/*
 * Tests the resource script parser in two ways. The program's real script is parsed once, on first
 * use, and its dialogs, menu and accelerator table are compared with expected values written out
 * below; the tests for it share that one parsed set and read it without changing it. Small scripts
 * held in string literals then cover quoting, line ends, nesting, length limits, error messages
 * and what a failed parse leaves behind, with a fresh set in each test. The dialog tables drive a
 * parameterized test, one run per dialog, and their number is also the dialog count the real
 * script must have.
 */
#include "core/resource_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns the bytes unchanged, since binary mode keeps line ends as they are on disk. A file that
// can't be opened gives an empty string rather than an error, so callers have to check for
// emptiness or look for text they expect.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Besides naming the script, this path fixes where the other resources are looked for: its parent
// directory must hold resources.qrc and images/.
const std::filesystem::path kScript = QUILLANE_RESOURCE_SCRIPT;

// Parses the script on the first call and hands out the same object afterwards, so pointers from
// its Find functions stay good until the program ends. A failed expectation in here is reported
// against whichever test happens to call first; later tests then work with whatever set came out
// of it.
const ResourceSet& Resources() {
    static const ResourceSet resources = [] {
        ResourceSet set;
        std::string error;
        const std::string script = ReadFile(kScript);
        // An empty script parses without error (see the first rows of kErrors), so this check is
        // what tells an unreadable file from a good one. EXPECT is needed here, as ASSERT returns
        // without a value and the lambda has to return a set.
        EXPECT_FALSE(script.empty()) << kScript;
        EXPECT_TRUE(ParseResources(script, &set, &error)) << error;
        return set;
    }();
    return resources;
}

using K = ControlKind;

// Style words of the template tables, spelled out once.
constexpr unsigned kCustomButton = kTabStop | kCustom;
// Has the same bits as kCustomButton but is separate from it: changing one leaves the rows that
// use the other alone.
constexpr unsigned kCustomRadio = kTabStop | kCustom;
// Shared by the lists of INIT_DIALOG and MAINDIALOG. The list of HOLIDAY_DIALOG spells out its own
// words because it differs from this by having no kSorted.
constexpr unsigned kReminderList = kTabStop | kSorted | kNotify | kUseTabStops | kVScroll | kBorder;

// One expected control. The tables fill the fields by position, so their order here can't change
// without changing all rows. An id of -1 may stand on many controls of one dialog, while the
// parser refuses any other id given twice. The style is compared as a whole word, so an extra bit
// in the script fails just as a lost one does.
struct Row {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, cx, cy;
    unsigned style;
};

// One expected dialog. The name is both the key for FindDialog and the ending of the test's name,
// so it may hold letters, digits and underscores only. The four numbers are filled by position,
// and swapping two of them still compiles.
struct DialogCase {
    const char* name;
    const char* caption;
    int x, y, cx, cy;
    unsigned style;
    std::vector<Row> rows;
};

// The rows of a dialog must stand in the order of the script's CONTROL lines, because they are
// matched by index. The order of the dialogs themselves doesn't matter, as each is looked up by
// name. A dialog added to the script needs an entry here too, or the count in
// HoldsExactlyTheProgramsResources no longer agrees.
const DialogCase kDialogs[] = {
    {"INIT_DIALOG",
     "Quillane - Main Window",
     7,
     34,
     304,
     160,
     kChildWindow | kCaption | kSystemMenu | kVisible | kGreyDialog,
     {
         {300, K::kPushButton, "Quit", 6, 127, 38, 25, kCustomButton | kBitmapFace},
         {998, K::kHelpButton, "Help", 48, 127, 37, 25, kCustomButton},
         {302, K::kPushButton, "Events", 96, 127, 38, 25, kCustomButton | kBitmapFace},
         {301, K::kPushButton, "Holidays", 138, 127, 38, 25, kCustomButton | kBitmapFace},
         {306, K::kPushButton, "Delete Old", 180, 127, 37, 25, kCustomButton | kBitmapFace},
         {108, K::kRadioButton, "Show Upcoming", 226, 128, 66, 10, kCustomRadio | kGroup},
         {107, K::kRadioButton, "Show All", 226, 140, 50, 10, kCustomRadio},
         {101, K::kListBox, "", 8, 15, 286, 90, kReminderList | kGroup},
         {-1, K::kStatic, "Date", 12, 5, 16, 8, kCustom},
         {-1, K::kStatic, "Age", 180, 5, 16, 8, kCustom},
         {-1, K::kStatic, "Type", 206, 5, 16, 8, kCustom},
         {-1, K::kStatic, "Days Left", 248, 5, 32, 8, kCustom},
         {-1, K::kStatic, "Name", 92, 5, 20, 8, kCustom},
         {-1, K::kStatic, "Current Date", 24, 194, 54, 8, kCustom | kHidden | kDisabled},
         {104, K::kEdit, "", 70, 206, 170, 12, kHidden | kDisabled | kReadOnly | kBorder},
         {105, K::kGroupBox, "", 222, 120, 72, 34, 0},
         {-1, K::kStatic, "Setup", 326, 196, 28, 8, kCentered},
         {109, K::kPushButton, "About", 182, 182, 37, 25, kCustomButton | kHidden},
         {-1, K::kHorizontalLine, "", 0, 117, 304, 1, kCustom},
     }},
    {"MAINDIALOG",
     "Quillane - Event Setup",
     15,
     20,
     289,
     152,
     kPopupWindow | kCaption | kSystemMenu | kModalFrame | kGreyDialog,
     {
         {1, K::kPushButton, "Exit", 12, 122, 36, 24, kCustomButton},
         {998, K::kHelpButton, "", 54, 122, 37, 25, kCustomButton},
         {303, K::kPushButton, "Add", 110, 122, 38, 24, kCustomButton | kBitmapFace},
         {305, K::kPushButton, "Modify", 154, 122, 38, 24, kCustomButton | kBitmapFace},
         {304, K::kPushButton, "Delete", 198, 122, 38, 24, kCustomButton | kBitmapFace},
         {306, K::kPushButton, "Delete Old", 242, 122, 37, 25, kCustomButton | kBitmapFace},
         {11, K::kRadioButton, "Date", 71, 102, 32, 10, kCustomRadio | kGroup},
         {10, K::kRadioButton, "Name", 107, 102, 32, 10, kCustomRadio},
         {9, K::kListBox, "", 12, 16, 268, 80, kReminderList | kGroup},
         {-1, K::kRecessedFrame, "", 67, 100, 76, 14, kCustom},
         {-1, K::kHorizontalLine, "", 0, 116, 290, 1, kCustom},
         {150, K::kStatic, "Date", 12, 6, 22, 8, kCustom},
         {151, K::kStatic, "Name", 64, 6, 24, 8, kCustom},
         {-1, K::kStatic, "Event", 218, 6, 20, 8, kCustom},
         {-1, K::kStatic, "Notify", 166, 6, 22, 8, 0},
         {-1, K::kStatic, "Old?", 196, 6, 16, 8, 0},
         {152, K::kStatic, "", 120, 6, 24, 8, kCustom},
         {-1, K::kStatic, "Sort By", 38, 103, 27, 8, 0},
         {-1, K::kStatic, "Total Events :", 174, 103, 47, 8, 0},
         {155, K::kStatic, "x", 222, 103, 24, 8, kCustom},
     }},
    {"EVENT_DIALOG",
     "Event Entry",
     32,
     37,
     221,
     110,
     kPopupWindow | kCaption | kSystemMenu | kModalFrame | kGreyDialog,
     {
         {102, K::kEdit, "", 30, 20, 16, 12, kTabStop | kBorder},
         {103, K::kEdit, "", 30, 36, 16, 12, kTabStop | kBorder},
         {104, K::kEdit, "", 30, 52, 24, 12, kTabStop | kBorder},
         {105, K::kEdit, "", 95, 12, 120, 12, kTabStop | kBorder | kAutoHScroll},
         {106, K::kComboBox, "", 94, 26, 120, 46, kTabStop | kDropDown},
         {111, K::kRadioButton, "One Time", 155, 55, 46, 10, kCustomRadio | kGroup},
         {110, K::kRadioButton, "Monthly", 155, 66, 36, 10, kCustomRadio},
         {109, K::kRadioButton, "Yearly", 155, 77, 34, 10, kCustomRadio},
         {107, K::kEdit, "", 154, 90, 16, 12, kTabStop | kBorder | kGroup},
         {108, K::kCheckBox, "Disabled", 66, 52, 40, 12, kTabStop},
         {1, K::kPushButton, "OK", 8, 78, 37, 25, kCustomButton | kOkFace},
         {2, K::kPushButton, "Cancel", 52, 78, 37, 25, kCustomButton | kCancelFace},
         {998, K::kHelpButton, "", 96, 78, 37, 25, kCustomButton},
         {-1, K::kStatic, "Days Prior", 172, 92, 34, 8, kCustom},
         {-1, K::kHorizontalLine, "", 0, 72, 145, 1, kCustom},
         {-1, K::kStatic, "Month", 6, 22, 24, 8, kCustom},
         {-1, K::kStatic, "Day", 6, 38, 20, 8, kCustom},
         {-1, K::kStatic, "Year", 6, 54, 20, 8, kCustom},
         {-1, K::kStatic, "Name", 67, 14, 20, 8, kCustom},
         {-1, K::kStatic, "Event", 67, 30, 20, 8, kCustom},
         {400, K::kRecessedFrame, "", 152, 52, 62, 53, kCustom},
         {-1, K::kRecessedFrame, "Event Date", 2, 6, 56, 62, kCustom},
         {-1, K::kVerticalLine, "", 144, 72, 1, 38, kCustom},
         {-1, K::kStatic, "Notify", 152, 43, 23, 8, 0},
     }},
    {"HOLIDAY_DIALOG",
     "Quillane - Holiday Setup",
     70,
     2,
     176,
     212,
     kPopupWindow | kCaption | kSystemMenu | kModalFrame | kGreyDialog,
     {
         {105, K::kListBox, "", 10, 22, 157, 108,
          kTabStop | kNotify | kUseTabStops | kBorder | kVScroll},
         {103, K::kCheckBox, "Enabled", 14, 134, 40, 10, kTabStop | kCustom},
         {104, K::kEdit, "", 151, 132, 16, 12, kTabStop | kBorder},
         {106, K::kEdit, "", 12, 155, 156, 12, kTabStop | kReadOnly | kAutoHScroll},
         {1, K::kPushButton, "", 12, 180, 37, 25, kCustomButton | kDefaultButton | kOkFace},
         {2, K::kPushButton, "", 72, 180, 37, 25, kCustomButton | kCancelFace},
         {998, K::kHelpButton, "Button", 128, 180, 37, 25, kCustomButton},
         {-1, K::kHorizontalLine, "", 0, 171, 177, 1, kCustom},
         {-1, K::kStatic, "Days to Notify", 101, 134, 48, 8, kCustom},
         {-1, K::kStatic, "Holiday Name", 12, 9, 60, 8, 0},
         {-1, K::kStatic, "Enabled", 134, 9, 28, 8, 0},
         {-1, K::kStatic, "Description", 57, 146, 60, 8, kCentered},
         {-1, K::kStatic, "Days", 110, 9, 18, 8, 0},
     }},
    {"OPTIONS_DIALOG",
     "Quillane Options",
     81,
     21,
     153,
     120,
     kPopupWindow | kCaption | kModalFrame | kGreyDialog,
     {
         {101, K::kEdit, "", 18, 32, 116, 12, kTabStop | kBorder},
         // Browse, after the field it fills, on the label's line in Test's column.
         {130, K::kPushButton, "Browse...", 96, 18, 38, 13, kTabStop},
         {102, K::kCheckBox, "Sound Enabled", 20, 52, 64, 10, kTabStop | kCustom},
         {1, K::kPushButton, "", 14, 90, 37, 25, kCustomButton | kDefaultButton | kOkFace},
         {2, K::kPushButton, "", 60, 90, 37, 25, kCustomButton | kCancelFace},
         {-1, K::kHorizontalLine, "", 2, 82, 151, 1, kCustom},
         // 83 units wide before Browse came; its text needs far less, and it ends before
         // Browse, which it would otherwise cover.
         {-1, K::kStatic, "Filename  (.wav)", 20, 22, 74, 8, 0},
         {-1, K::kRecessedFrame, "Sound", 6, 5, 139, 68, kCustom | kCentered},
         {998, K::kHelpButton, "", 104, 90, 37, 25, kCustomButton},
         {103, K::kPushButton, "Test", 96, 50, 38, 14, kTabStop},
     }},
    {"CALENDAR_FOLDER_DIALOG",
     "Calendar Folder",
     60,
     30,
     232,
     86,
     kPopupWindow | kCaption | kSystemMenu | kModalFrame | kGreyDialog,
     {
         // The folder first, shown whole (a read-only text without a border wraps).
         {101, K::kEdit, "", 36, 8, 188, 20, kTabStop | kReadOnly},
         {103, K::kPushButton, "Choose...", 8, 64, 50, 14, kTabStop},
         {104, K::kPushButton, "None", 64, 64, 50, 14, kTabStop},
         {2, K::kPushButton, "Close", 174, 64, 50, 14, kTabStop | kDefaultButton},
         {-1, K::kStatic, "Folder", 8, 8, 26, 8, 0},
         {105, K::kStatic, "", 8, 32, 216, 8, 0},
         {-1, K::kStatic, "A sync program (vdirsyncer) pairs it with a server.", 8, 42, 216, 8, 0},
         {-1, K::kHorizontalLine, "", 0, 56, 232, 1, kCustom},
     }},
    {"ABOUT_DIALOG",
     "About Quillane",
     89,
     8,
     94,
     100,
     kPopupWindow | kCaption | kModalFrame | kGreyDialog,
     {
         {1, K::kPushButton, "", 28, 68, 37, 25, kCustomButton | kDefaultButton | kOkFace},
         {-1, K::kStatic, "Quillane", 1, 6, 92, 8, kCentered},
         {-1, K::kStatic, "Version 1.2", 1, 16, 92, 8, kCentered},
     }},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of DialogCase. Without it the parameter would be shown as raw bytes.
void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state; it just ties the suite to DialogCase as its parameter type. The parsed side
// comes from Resources().
class DialogTemplateTest : public ::testing::TestWithParam<DialogCase> {};

// Looks the dialog up by name, compares its frame, then walks the controls in step with the
// expected rows. The checks that later lines rely on are ASSERTs, the others EXPECTs, so one run
// lists all differing fields.
TEST_P(DialogTemplateTest, MatchesItsTable) {
    const DialogCase& want = GetParam();
    const DialogTemplate* got = Resources().FindDialog(want.name);
    ASSERT_NE(got, nullptr) << want.name;
    EXPECT_EQ(got->caption, want.caption);
    EXPECT_EQ(got->x, want.x);
    EXPECT_EQ(got->y, want.y);
    EXPECT_EQ(got->cx, want.cx);
    EXPECT_EQ(got->cy, want.cy);
    // The font is the same for all dialogs, so it is checked here and has no field in DialogCase.
    // A dialog with another font would need one.
    EXPECT_EQ(got->font_points, 8);
    EXPECT_EQ(got->font_face, "MS Sans Serif");
    EXPECT_EQ(got->style, want.style);
    // Has to stop the test on a difference: the loop runs to the number of expected rows and uses
    // the same index on the parsed controls, so a shorter list would be read past its end.
    ASSERT_EQ(got->controls.size(), want.rows.size());
    for (std::size_t i = 0; i < want.rows.size(); ++i) {
        const Row& row = want.rows[i];
        const ControlTemplate& c = got->controls[i];
        // The row number counts from 1 and is needed because ids of -1 repeat: a fault in the
        // first label of INIT_DIALOG is reported as row 9, id -1 "Date".
        SCOPED_TRACE("row " + std::to_string(i + 1) + ", id " + std::to_string(row.id) + " \"" +
                     row.text + "\"");
        EXPECT_EQ(c.id, row.id);
        EXPECT_EQ(c.kind, row.kind);
        EXPECT_EQ(c.text, row.text);
        EXPECT_EQ(c.x, row.x);
        EXPECT_EQ(c.y, row.y);
        EXPECT_EQ(c.cx, row.cx);
        EXPECT_EQ(c.cy, row.cy);
        // The style is a set of bits, and the default decimal output would hide which of them
        // differ, so both words are added in hexadecimal.
        EXPECT_EQ(c.style, row.style)
            << std::hex << "got 0x" << c.style << ", want 0x" << row.style;
    }
}

// Names each run after its dialog, as in Each/DialogTemplateTest.MatchesItsTable/INIT_DIALOG.
// GoogleTest insists that these names are unique, so no two entries of kDialogs may share one.
INSTANTIATE_TEST_SUITE_P(Each, DialogTemplateTest, ::testing::ValuesIn(kDialogs),
                         [](const auto& test) { return std::string(test.param.name); });

// DialogTemplateTest shows that each expected dialog is there; the equal count here adds that
// there are no others, since the parser refuses a dialog name given twice.
TEST(ResourceScript, HoldsExactlyTheProgramsResources) {
    const ResourceSet& r = Resources();
    EXPECT_EQ(r.dialogs.size(), std::size(kDialogs));
    EXPECT_EQ(r.menus.size(), 1u);
    EXPECT_EQ(r.accelerators.size(), 1u);
    // The program asks for its templates in other cases than the script writes them.
    EXPECT_EQ(r.FindDialog("maindialog"), r.FindDialog("MAINDIALOG"));
    EXPECT_NE(r.FindDialog("Event_Dialog"), nullptr);
    EXPECT_NE(r.FindMenu("MainMenu"), nullptr);
    // A name has to match over its full length: one letter more, or no letters at all, finds
    // nothing.
    EXPECT_EQ(r.FindDialog("MAINDIALOGX"), nullptr);
    EXPECT_EQ(r.FindDialog(""), nullptr);
    EXPECT_EQ(r.FindAccelerators(401), nullptr);
}

// Checks the menu by position, because the order of the items is part of what the user sees. Each
// size is asserted before the items are indexed, and separators take up an index like any other
// item.
TEST(ResourceScript, MainMenu) {
    const MenuTemplate* menu = Resources().FindMenu("MAINMENU");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 4u);

    const MenuItem& file = menu->items[0];
    EXPECT_EQ(file.text, "File");
    // A popup opens its items instead of sending a command. The parser accepts commands from 1 to
    // 65535 for an item, so 0 can't be mistaken for a real one.
    EXPECT_EQ(file.command, 0);
    EXPECT_FALSE(file.right_justified);
    ASSERT_EQ(file.items.size(), 4u);
    EXPECT_EQ(file.items[0].text, "Import Calendar...");
    EXPECT_EQ(file.items[0].command, 120);
    EXPECT_EQ(file.items[1].text, "Export Calendar...");
    EXPECT_EQ(file.items[1].command, 121);
    EXPECT_FALSE(file.items[0].disabled || file.items[1].disabled);
    // The separator is why Exit is found at index 3 and not 2.
    EXPECT_TRUE(file.items[2].separator);
    EXPECT_EQ(file.items[3].text, "Exit");
    EXPECT_EQ(file.items[3].command, 103);
    EXPECT_TRUE(file.items[3].disabled);

    const MenuItem& setup = menu->items[1];
    EXPECT_EQ(setup.text, "Setup");
    ASSERT_EQ(setup.items.size(), 6u);
    EXPECT_EQ(setup.items[0].text, "Events");
    EXPECT_EQ(setup.items[0].command, 104);
    EXPECT_EQ(setup.items[1].text, "Holidays");
    EXPECT_EQ(setup.items[1].command, 105);
    EXPECT_FALSE(setup.items[0].disabled || setup.items[1].disabled);
    EXPECT_FALSE(setup.items[0].checkable || setup.items[1].checkable);
    EXPECT_TRUE(setup.items[2].separator);
    EXPECT_EQ(setup.items[3].text, "Start at Login");
    EXPECT_EQ(setup.items[3].command, 110);
    EXPECT_TRUE(setup.items[3].checkable);
    EXPECT_FALSE(setup.items[3].disabled);
    EXPECT_EQ(setup.items[4].text, "Notify When Due");
    // A mnemonic is a position in the text counted from 0, so this one falls on the N. The 9
    // further down passes the eight letters of "Calendar" and the blank after it.
    EXPECT_EQ(setup.items[4].mnemonic, 0);
    EXPECT_EQ(setup.items[4].command, 112);
    EXPECT_TRUE(setup.items[4].checkable);
    EXPECT_FALSE(setup.items[4].disabled);
    EXPECT_EQ(setup.items[5].text, "Calendar Folder...");
    EXPECT_EQ(setup.items[5].mnemonic, 9); // the F of Folder
    EXPECT_EQ(setup.items[5].command, 113);
    EXPECT_FALSE(setup.items[5].checkable || setup.items[5].disabled);

    // Unlike its neighbours, this entry of the menu bar is a plain item: it carries a command of
    // its own and has nothing below it.
    const MenuItem& options = menu->items[2];
    EXPECT_EQ(options.text, "Options");
    EXPECT_EQ(options.command, 101);
    EXPECT_TRUE(options.items.empty());
    EXPECT_FALSE(options.disabled);

    const MenuItem& help = menu->items[3];
    EXPECT_EQ(help.text, "Help");
    // Set for Help, while File above must have it off, so the two checks together catch a parser
    // that sets the flag on everything or on nothing.
    EXPECT_TRUE(help.right_justified);
    ASSERT_EQ(help.items.size(), 4u);
    EXPECT_EQ(help.items[0].text, "Index");
    EXPECT_EQ(help.items[0].command, 24341);
    EXPECT_EQ(help.items[1].text, "Using help");
    EXPECT_EQ(help.items[1].command, 24345);
    EXPECT_TRUE(help.items[2].separator);
    // A separator has no command to send and, like a popup, keeps 0.
    EXPECT_EQ(help.items[2].command, 0);
    EXPECT_EQ(help.items[3].text, "About...");
    EXPECT_EQ(help.items[3].command, 24346);
}

// The command must equal the one of Index in the Help menu, which MainMenu checks, so that the key
// and the menu item do the same thing. If that number changes, both tests need the new one.
TEST(ResourceScript, AcceleratorTable400MapsF1ToHelpIndex) {
    const AcceleratorTable* table = Resources().FindAccelerators(400);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->entries.size(), 1u);
    EXPECT_EQ(table->entries[0].key, "F1");
    EXPECT_EQ(table->entries[0].command, 24341);
}

// The .qrc line that puts a file of resources/ at ":/resources/<file>".
std::string Embedded(const std::string& file) {
    // The result is searched for as plain text, not parsed as XML, so the entry in the .qrc must
    // agree to the character: another attribute, or a blank more, and it isn't found.
    return "<file alias=\"resources/" + file + "\">" + file + "</file>";
}

// Every picture a template asks for is a file in images/ beside the script, each of which
// the build records into the program (the GUI tests check that all are there), and the script
// is embedded by the .qrc.
TEST(ResourceScript, EveryButtonFaceExistsAndIsEmbedded) {
    // The .qrc and images/ are found from the script's own path, so the test doesn't depend on the
    // directory it is run from.
    const std::filesystem::path dir = kScript.parent_path();
    const std::string qrc = ReadFile(dir / "resources.qrc");
    ASSERT_FALSE(qrc.empty());
    // The icon is listed by hand because no dialog template refers to it; the other names are
    // worked out from the control styles and kinds below.
    std::vector<std::string> images = {"QUILLANE_ICON.svg"};
    for (const DialogTemplate& dialog : Resources().dialogs)
        for (const ControlTemplate& c : dialog.controls) {
            // The two file names follow from the control id: button 300 needs 1300.svg and
            // 3300.svg. Giving such a button a new id therefore means renaming its pictures too.
            if (c.style & kBitmapFace) {
                images.push_back(std::to_string(c.id + 1000) + ".svg");
                images.push_back(std::to_string(c.id + 3000) + ".svg");
            }
            // Help buttons are recognised by their kind, the other two by a style bit. The parser
            // refuses two faces on one button, so the order of the first two tests makes no
            // difference. Controls that match none of the three get no named face.
            const char* face = (c.style & kOkFace)        ? "ok"
                               : (c.style & kCancelFace)  ? "cancel"
                               : c.kind == K::kHelpButton ? "help"
                                                          : nullptr;
            // Each named face needs two files, for instance ok.svg and ok_pressed.svg. A face used
            // in several dialogs is listed once per use, which only means its file is read again.
            if (face) {
                images.push_back(std::string(face) + ".svg");
                images.push_back(std::string(face) + "_pressed.svg");
            }
        }
    // Buttons 300 to 306 are spread over INIT_DIALOG and MAINDIALOG. A button that lost its
    // kBitmapFace would simply drop out of the list, and the loop over the files would still pass;
    // this check notices it.
    for (int id = 1300; id <= 1306; ++id) // the faces of all seven picture buttons are asked for
        EXPECT_NE(std::find(images.begin(), images.end(), std::to_string(id) + ".svg"),
                  images.end())
            << id;
    // ReadFile gives an empty string for a file that isn't there, so the one search covers both an
    // absent picture and a file that holds no SVG.
    for (const std::string& image : images) {
        const std::string svg = ReadFile(dir / "images" / image);
        EXPECT_NE(svg.find("<svg"), std::string::npos) << image;
    }
    EXPECT_NE(qrc.find(Embedded("quillane.rc")), std::string::npos);
}

// Runs one script that gathers the accepted but unusual forms: comments at the start and end of a
// line, escapes, a negative position, a zero width, ids at both ends of their range and popups
// inside popups.
TEST(ParseResources, ReadsTextsCommentsAndLineEnds) {
    const std::string script = "# a comment\r\n"
                               "DIALOG d   # trailing comment\r\n"
                               "  RECT -3 4 0 6\r\n"
                               "  CONTROL -1 static \"say \\\"hi\\\" # \\\\ \u00e9\" 1 2 3 4\r\n"
                               "  CONTROL 65535 edit \"\" 0 0 1 1 tabstop uppercase\r\n"
                               "END\r\n"
                               "MENU m\n"
                               "  POPUP \"a\"\n"
                               "    POPUP \"b\"\n"
                               "      ITEM \"c\" 7\n"
                               "      ITEM \"d\" 8 checkable disabled\n"
                               "    END\n"
                               "  END\n"
                               "END";
    ResourceSet set;
    // Filled beforehand so that the check after the parse proves that success clears an old
    // message.
    std::string error = "stale";
    ASSERT_TRUE(ParseResources(script, &set, &error)) << error;
    EXPECT_EQ(error, "");
    // Written as d in the script and asked for as D: names are matched without regard to case.
    const DialogTemplate* d = set.FindDialog("D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->x, -3);
    EXPECT_EQ(d->cx, 0);
    // CAPTION and STYLE may be left out and then give an empty text and no bits. RECT may not, as
    // the "without RECT" row of kErrors shows.
    EXPECT_EQ(d->caption, "");
    EXPECT_EQ(d->style, 0u);
    ASSERT_EQ(d->controls.size(), 2u);
    EXPECT_EQ(d->controls[0].text, "say \"hi\" # \\ \u00e9");
    // -1 and 65535 are the lowest and highest ids allowed; kErrors has -2 as the first one refused
    // below.
    EXPECT_EQ(d->controls[0].id, -1);
    EXPECT_EQ(d->controls[1].id, 65535);
    EXPECT_EQ(d->controls[1].style, kTabStop | kUpperCase);
    const MenuTemplate* m = set.FindMenu("m");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->items.size(), 1u);
    ASSERT_EQ(m->items[0].items.size(), 1u);
    // The path is menu m, popup a, popup b, then the items c and d. Each level is asserted before
    // the next is indexed.
    ASSERT_EQ(m->items[0].items[0].items.size(), 2u);
    EXPECT_EQ(m->items[0].items[0].items[0].command, 7);
    // Item c has no style words and must stay plain although d, right after it, has both; a flag
    // that leaked from one item to another would show here.
    EXPECT_FALSE(m->items[0].items[0].items[0].checkable);
    EXPECT_TRUE(m->items[0].items[0].items[1].checkable);
    EXPECT_TRUE(m->items[0].items[0].items[1].disabled);
}

// A script and the message it must give. A null error means that the script has to be accepted.
struct ErrorCase {
    const char* script;
    const char* error;
};

const ErrorCase kErrors[] = {
    {"", nullptr},
    {"\n# only\n\n", nullptr},
    {"DIALOGS a\nEND", "line 1: unknown keyword 'DIALOGS'"},
    {"dialog a\nEND", "line 1: unknown keyword 'dialog'"},
    {"\n\nDIALOG a\n  RECT 1 2 3 4\n  COLOR 1\nEND", "line 5: unknown keyword 'COLOR' in DIALOG a"},
    {"DIALOG a\n  RECT 1 2 3 4\n  CONTROL 1 button \"\" 1 2 3 4\nEND",
     "line 3: unknown control kind 'button'"},
    {"DIALOG a\n  RECT 1 2 3 4\n  CONTROL 1 edit \"\" 1 2 3 4 tabstop bold\nEND",
     "line 3: unknown style 'bold'"},
    {"DIALOG a\n  RECT 1 2 3 4\n  STYLE popup Caption\nEND", "line 3: unknown style 'Caption'"},
    {"DIALOG a\n  RECT 1 2 x3 4\nEND", "line 2: bad number 'x3' for width"},
    {"DIALOG a\n  RECT 1 2 3 4x\nEND", "line 2: bad number '4x' for height"},
    {"DIALOG a\n  RECT 1 2 3 \"4\"\nEND", "line 2: bad number '4' for height"},
    {"DIALOG a\n  RECT 1 2 3 99999999999\nEND", "line 2: bad number '99999999999' for height"},
    {"DIALOG a\n  RECT 1 2 -3 4\nEND", "line 2: width -3 outside 0..32767"},
    {"DIALOG a\n  RECT 1 2 3 4\n  CONTROL -2 edit \"\" 1 2 3 4\nEND",
     "line 3: control id -2 outside -1..65535"},
    {"DIALOG a\n  RECT 1 2 3\nEND", "line 2: RECT takes 4 values, found 3"},
    {"DIALOG a\n  RECT 1 2 3 4\n  CONTROL 1 edit 1 2 3 4\nEND",
     "line 3: CONTROL takes id, kind, text, x, y, width and height"},
    {"DIALOG a\n  RECT 1 2 3 4\n  CONTROL 1 edit x 1 2 3 4\nEND",
     "line 3: control text must be a quoted text"},
    {"DIALOG a\n  RECT 1 2 3 4\n", "line 1: DIALOG a without END"},
    {"DIALOG a\n  RECT 1 2 3 4\nEND\nDIALOG b\n  RECT 1 2 3 4\n", "line 4: DIALOG b without END"},
    {"MENU m\n  POPUP \"x\"\n    ITEM \"y\" 1\nEND\n", "line 1: MENU m without END"},
    {"ACCELERATORS 400\n  KEY \"F1\" 1\n", "line 1: ACCELERATORS 400 without END"},
    {"DIALOG a\n  CAPTION \"x\"\nEND", "line 1: DIALOG a without RECT"},
    {"DIALOG a\n  RECT 1 2 3 4\n  RECT 1 2 3 4\nEND", "line 3: RECT given twice"},
    {"DIALOG a\n  RECT 1 2 3 4\nEND\nDIALOG A\n  RECT 1 2 3 4\nEND",
     "line 4: DIALOG A given twice"},
    {"DIALOG a\n  RECT 1 2 3 4\n  CONTROL 7 edit \"\" 1 2 3 4\n  CONTROL 7 edit \"\" 1 2 3 4\nEND",
     "line 4: control id 7 given twice"},
    {"DIALOG a\n  RECT 1 2 3 4\n  CONTROL 7 edit \"\" 1 2 3 4 border border\nEND",
     "line 3: style 'border' given twice"},
    {"DIALOG a\n  RECT 1 2 3 4\n  CONTROL 7 static \"\" 1 2 3 4 bitmapface\nEND",
     "line 3: button style on a control that is no push button"},
    {"DIALOG a\n  RECT 1 2 3 4\n  CONTROL 7 pushbutton \"\" 1 2 3 4 okface bitmapface\nEND",
     "line 3: more than one face on one button"},
    {"DIALOG a\n  CAPTION \"open\nEND", "line 2: text without closing quote"},
    {"DIALOG a\n  CAPTION \"a\\n\"\nEND", "line 2: unknown escape in text"},
    {"DIALOG a\n  CAPTION \"a\"b\nEND", "line 2: no blank after closing quote"},
    {"DIALOG a\n  CAPTION a\"b\"\nEND", "line 2: quote inside a word"},
    {"DIALOG a\n  CAPTION \"\xC3\"\nEND", "line 2: text is not clean UTF-8"},
    {"DIALOG a\n  CAPTION \"\xC0\xAF\"\nEND", "line 2: text is not clean UTF-8"},
    {"DIALOG a\n  CAPTION \"tab\there\"\nEND", "line 2: text is not clean UTF-8"},
    {"DIALOG a\nEND extra", "line 2: END takes 0 values, found 1"},
    {"MENU m\n  ITEM \"x\" 0\nEND", "line 2: command 0 outside 1..65535"},
    {"MENU m\n  ITEM \"x\" 1 grey\nEND", "line 2: unknown item style 'grey'"},
    {"MENU m\n  ITEM \"x\" 1 checkable grey\nEND", "line 2: unknown item style 'grey'"},
    {"MENU m\n  ITEM \"x\" 1 disabled disabled\nEND", "line 2: item style 'disabled' given twice"},
    {"MENU m\n  ITEM \"x\" 1 checkable disabled checkable\nEND",
     "line 2: ITEM takes a text, a command, 'disabled' and 'checkable'"},
    {"MENU m\n  POPUP \"x\" left\n  END\nEND", "line 2: unknown popup style 'left'"},
    {"MENU m\n  POPUP \"x\"\n  END\nEND", "line 2: POPUP without items"},
    {"MENU m\n  KEY \"F1\" 1\nEND", "line 2: unknown keyword 'KEY' in MENU m"},
    {"MENU m\n POPUP \"1\"\n POPUP \"2\"\n POPUP \"3\"\n POPUP \"4\"\n ITEM \"x\" 1\n END\n END\n "
     "END\n END\nEND",
     "line 5: popups nested too deep"},
    {"ACCELERATORS 400\n  KEY \"F1\" 1\n  KEY \"F1\" 2\nEND", "line 3: key F1 given twice"},
    {"ACCELERATORS 400\n  KEY \"\" 1\nEND", "line 2: bad key name"},
    {"ACCELERATORS 400\n  ITEM \"x\" 1\nEND", "line 2: unknown keyword 'ITEM' in ACCELERATORS 400"},
    {"ACCELERATORS x\nEND", "line 1: bad number 'x' for accelerator table id"},
};

// Runs all rows in one test. The checks are EXPECTs and the set and message are new for each row,
// so one wrong row neither hides nor disturbs those after it.
TEST(ParseResources, RefusesFaultsWithTheirLine) {
    for (const ErrorCase& c : kErrors) {
        // Several rows share the same message, so a failure is marked with the script that caused
        // it.
        SCOPED_TRACE(c.script);
        ResourceSet set;
        std::string error;
        const bool ok = ParseResources(c.script, &set, &error);
        if (!c.error) {
            EXPECT_TRUE(ok) << error;
            // Must skip the comparison below, because comparing a std::string with a null pointer
            // is undefined.
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
    }
}

// Tests both limits at their edges: 255 bytes for a text, counted after escapes are resolved, and
// 1000 characters for a line.
TEST(ParseResources, LongLinesAndTextsAreRefused) {
    const std::string long_text(256, 'a');
    // Trailing blanks count towards the length: the RECT line has 14 characters of its own and
    // 1000 blanks, 1014 in all, though its values are fine.
    const std::string long_line = "DIALOG a\n  RECT 1 2 3 4" + std::string(1000, ' ') + "\nEND";
    ResourceSet set;
    std::string error;
    EXPECT_FALSE(ParseResources("DIALOG a\n  CAPTION \"" + long_text + "\"\nEND", &set, &error));
    EXPECT_EQ(error, "line 2: text longer than 255 bytes");
    // Dropping one letter leaves 255, exactly the limit, which must still be accepted.
    EXPECT_TRUE(ParseResources(
        "DIALOG a\n  RECT 1 2 3 4\n  CAPTION \"" + long_text.substr(1) + "\"\nEND", &set, &error))
        << error;
    EXPECT_FALSE(ParseResources(long_line, &set, &error));
    EXPECT_EQ(error, "line 2: line longer than 1000 characters");
    // An escape counts as the one byte it stands for, and a text that grew too long is told
    // before a fault further on in it.
    const std::string almost(254, 'a');
    // 254 letters and one escaped quote make 255 bytes, though they take 256 in the script.
    ASSERT_TRUE(ParseResources("DIALOG a\n  RECT 1 2 3 4\n  CAPTION \"" + almost + "\\\"\"\nEND",
                               &set, &error))
        << error;
    // The set already held a dialog a from the parse accepted earlier. Finding the new caption at
    // index 0 shows that a successful parse replaces the contents instead of adding to them.
    EXPECT_EQ(set.dialogs[0].caption, almost + "\"");
    // All three reach 256 bytes and have a second fault behind that: 254 letters and two escaped
    // backslashes with no closing quote, 256 letters followed by an unknown escape, and 256
    // letters with no closing quote. The length must be the fault reported.
    for (const std::string& text : {almost + "\\\\\\\\", long_text + "\\n\"", long_text}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseResources("DIALOG a\n  CAPTION \"" + text + "\nEND", &set, &error));
        EXPECT_EQ(error, "line 2: text longer than 255 bytes");
    }
}

// Callers may keep using a set after a failed parse, so the parser must not put anything into it
// until the whole script has been accepted.
TEST(ParseResources, AFailedParseLeavesTheSetAsItWas) {
    ResourceSet set;
    std::string error;
    ASSERT_TRUE(ParseResources("DIALOG kept\n  RECT 1 2 3 4\nEND", &set, &error));
    EXPECT_FALSE(ParseResources("DIALOG other\n  RECT 1 2 3 4\nEND\nBOGUS", &set, &error));
    EXPECT_NE(set.FindDialog("kept"), nullptr);
    EXPECT_EQ(set.FindDialog("other"), nullptr);
}

} // namespace
