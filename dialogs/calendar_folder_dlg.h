#pragma once

#include "window/dialog.h"

#include <string>

class TButton;
class TEdit;
class TStatic;

// Setup, Calendar Folder: shows the folder that holds one iCalendar file per event (or None),
// and lets the user choose another with the desktop's folder dialog or switch it off. Each
// choice is kept in the program's settings as soon as it is made; Close ends the dialog, and
// the caller takes up the folder it ended with.
class TCalendarFolderDlg : public TDialog {
public:
    // folder: the one in use (empty: off).
    TCalendarFolderDlg(TWindow* parent, std::string folder);

    void SetupWindow() override;

    void CmChoose();
    void CmNone();

    // The folder kept now; empty when off.
    const std::string& Folder() const { return folder_; }

private:
    // Shows the folder and whether it is on, and offers None only while it is.
    void ShowFolder();
    // Keeps folder in the settings; says so and keeps the old one when it cannot.
    void Keep(const std::string& folder);

    std::string folder_;
    TEdit* folder_text_;
    TStatic* state_text_;
    TButton* choose_button_;
    TButton* none_button_;
};

// Tells the user, over owner's window, what a step with the calendar folder did (text, UTF-8)
// without waiting for an answer: a message box that stays until closed while the program goes
// on (watching, taking in further changes). A box still open takes the new text after its own.
// Its title is "Calendar Folder".
void ShowCalendarFolderNotice(TWindow* owner, const std::string& text);
