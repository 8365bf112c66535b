#pragma once

#include "window/dialog.h"

#include <cstdint>

class TButton;
class TCheckBox;
class TEdit;

// The options dialog's transfer buffer: the two sound settings as the dialog edits them.
struct TOptionTransfer {
    char soundfilename[80] = {};    // edit 101, at most 79 characters
    std::uint16_t soundenabled = 0; // check box 102: 1 ticked, 0 clear
};

// The modal dialog in which the user names the sound played once after start-up (typed, or
// chosen with Browse), switches it on or off, and tries it with Test. It edits only the caller's
// buffer; the caller stores the settings and writes the file after OK.
class TOptionsDlg : public TDialog {
public:
    TOptionsDlg(TWindow* parent, const char* name, TOptionTransfer* transfer);

    void SetupWindow() override;

    // Plays the name in the field as it stands, whether the sound is enabled or not; says why
    // when it cannot.
    void CmSoundTest();
    void CmHelp();
    // Puts the file chosen in the desktop's file dialog into the field.
    void CmBrowse();

    TEdit* soundfileedit;
    TCheckBox* soundenabled_cb;

private:
    TButton* browse_button_;
};
