#pragma once

// The program's resources as data: dialog templates, menus and accelerator tables, read from
// the resource script resources/quillane.rc. No window library here, so the templates can be
// read and checked without a display.

#include <string>
#include <string_view>
#include <vector>

enum class ControlKind {
    kPushButton,  // a push button; with kBitmapFace it shows the bitmaps id+1000 / id+3000
    kHelpButton,  // the help-face push button (id 998)
    kRadioButton, // automatic radio button
    kCheckBox,    // automatic check box
    kListBox,
    kComboBox,
    kEdit,
    kStatic,         // text
    kGroupBox,       // a group box (frame with optional caption)
    kRecessedFrame,  // a sunken frame drawn around other controls
    kHorizontalLine, // a dividing line
    kVerticalLine,   // a dividing line standing upright
};

// Style flags of a control.
enum ControlStyle : unsigned {
    kTabStop = 1u << 0,
    // Starts a group: the radio buttons from here up to the next control marked kGroup are
    // one exclusive choice.
    kGroup = 1u << 1,
    kHidden = 1u << 2,
    kDisabled = 1u << 3,
    kReadOnly = 1u << 4,    // edit
    kSorted = 1u << 5,      // list box
    kNotify = 1u << 6,      // list box
    kUseTabStops = 1u << 7, // list box
    kVScroll = 1u << 8,
    kBorder = 1u << 9,
    kCentered = 1u << 10, // static text
    kDefaultButton = 1u << 11,
    kBitmapFace = 1u << 12,  // push button with picture faces
    kCustom = 1u << 13,      // drawn in the custom-control look (grey, 3-D)
    kDropDown = 1u << 14,    // combo box with an edit field and a drop-down list
    kAutoHScroll = 1u << 15, // edit
    kUpperCase = 1u << 16,   // edit
    kOkFace = 1u << 17,      // push button with the OK picture
    kCancelFace = 1u << 18,  // push button with the Cancel picture
};

struct ControlTemplate {
    int id = -1; // -1: none
    ControlKind kind = ControlKind::kStatic;
    std::string text;                 // UTF-8, without the mnemonic's '&'
    int mnemonic = -1;                // byte of text that '&' marked, or -1
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    unsigned style = 0;
};

// Style flags of a dialog.
enum DialogStyle : unsigned {
    kChildWindow = 1u << 0,
    kPopupWindow = 1u << 1,
    kCaption = 1u << 2,
    kSystemMenu = 1u << 3,
    kModalFrame = 1u << 4,
    kMinimizeBox = 1u << 5,
    kVisible = 1u << 6,
    kGreyDialog = 1u << 7, // the grey custom-control dialog class
};

struct DialogTemplate {
    std::string name; // as written; looked up without regard to case
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    int font_points = 8;
    std::string font_face;
    unsigned style = 0;
    std::vector<ControlTemplate> controls; // in template (tab) order
};

struct MenuItem {
    std::string text;  // UTF-8, without the mnemonic's '&'
    int mnemonic = -1; // byte of text that '&' marked, or -1
    int command = 0;   // 0 for a popup or a separator
    bool separator = false;
    bool disabled = false;
    bool checkable = false;       // shows a check mark that the program sets
    bool right_justified = false; // a popup at the right end of the menu bar
    std::vector<MenuItem> items;  // a popup's items
};

struct MenuTemplate {
    std::string name;
    std::vector<MenuItem> items;
};

struct Accelerator {
    std::string key; // a key name as Qt's QKeySequence reads it, e.g. "F1"
    int command = 0;
};

struct AcceleratorTable {
    int id = 0;
    std::vector<Accelerator> entries;
};

struct ResourceSet {
    std::vector<DialogTemplate> dialogs;
    std::vector<MenuTemplate> menus;
    std::vector<AcceleratorTable> accelerators;

    // Names compare without regard to case; null when there is none.
    const DialogTemplate* FindDialog(std::string_view name) const;
    const MenuTemplate* FindMenu(std::string_view name) const;
    const AcceleratorTable* FindAccelerators(int id) const;
};

// Parses a resource script. On an error returns false with "line N: message" in error.
bool ParseResources(std::string_view script, ResourceSet* out, std::string* error);
