#include "dialogs/options_dlg.h"

#include "core/crt.h"
#include "dialogs/common_commands.h"
#include "services/help/help.h"
#include "services/sound/sound.h"
#include "window/controls.h"

namespace {

enum : int {
    kSoundFileEdit = 101,
    kSoundEnabledCheck = 102,
    kTestButton = 103,
    kHelpButton = 998,
};

// The help topic of the options.
constexpr unsigned long kHelpContext = 4;

} // namespace

TOptionsDlg::TOptionsDlg(TWindow* parent, const char* name, TOptionTransfer* transfer)
    : TDialog(parent, name) {
    // Made in the order of the buffer's fields; the limit counts the terminator.
    soundfileedit = MakeEdit(kSoundFileEdit, sizeof transfer->soundfilename);
    Transfer(soundfileedit, transfer->soundfilename);
    soundenabled_cb = MakeCheckBox(kSoundEnabledCheck);
    Transfer(soundenabled_cb, &transfer->soundenabled);

    OnCommand(kTestButton, [this] { CmSoundTest(); });
    OnCommand(kHelpButton, [this] { CmHelp(); });
}

void TOptionsDlg::CmHelp() {
    ShowHelp(this, HELP_CONTEXT, kHelpContext);
}

void TOptionsDlg::SetupWindow() {
    TDialog::SetupWindow();
    soundfileedit->CompleteFileNames();
    CentreOverParent();
    // The user is likely to try a sound: the audio device opens meanwhile, off this thread.
    OpenSoundDevice();
}

void TOptionsDlg::CmSoundTest() {
    char soundfilename[80];
    CopyText(soundfilename, soundfileedit->GetText());
    if (!sndPlaySound(soundfilename, SND_ASYNC | SND_NODEFAULT))
        MessageBox("Error Playing Sound file", "Error", MB_OK);
}
