#include "dialogs/options_dlg.h"

#include "core/cp1252.h"
#include "core/crt.h"
#include "dialogs/common_commands.h"
#include "help/help.h"
#include "services/sound/sound.h"
#include "window/controls.h"
#include "window/file_dialog.h"
#include "window/qt_support.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

enum : int {
    kSoundFileEdit = 101,
    kSoundEnabledCheck = 102,
    kTestButton = 103,
    kBrowseButton = 130,
    kHelpButton = 998,
};

// The help topic of the options.
constexpr unsigned long kHelpContext = 4;

// What the sound call plays, by the names such files go by.
constexpr char kSoundFilter[] = "Sounds (*.wav *.ogg *.oga *.opus *.flac *.mp3);;All files (*)";
constexpr char kFormatsPlayed[] = "WAV, Ogg (Vorbis, Opus), FLAC and MP3 files play.";

// The second line of the message of a failed Test: why nothing plays.
const char* Reason(SoundResult result, const char* name) {
    switch (result) {
    case SoundResult::kMissing:
        return *name ? "The file does not exist." : "No file is named.";
    case SoundResult::kUnreadable:
        return "The file cannot be read.";
    case SoundResult::kNotSound:
        return "It is not a sound file that can be played (WAV, Ogg, FLAC or MP3).";
    case SoundResult::kNoOutput:
        return "There is no audio output.";
    case SoundResult::kNoPlayer:
        return "The sound player (quillane-player) is missing.";
    case SoundResult::kPlaying:
        break;
    }
    return "";
}

} // namespace

TOptionsDlg::TOptionsDlg(TWindow* parent, const char* name, TOptionTransfer* transfer)
    : TDialog(parent, name) {
    // Made in the order of the buffer's fields; the limit counts the terminator.
    soundfileedit = MakeEdit(kSoundFileEdit, sizeof transfer->soundfilename);
    Transfer(soundfileedit, transfer->soundfilename);
    soundenabled_cb = MakeCheckBox(kSoundEnabledCheck);
    Transfer(soundenabled_cb, &transfer->soundenabled);
    browse_button_ = MakeButton(kBrowseButton);

    OnCommand(kTestButton, [this] { CmSoundTest(); });
    OnCommand(kBrowseButton, [this] { CmBrowse(); });
    OnCommand(kHelpButton, [this] { CmHelp(); });
}

void TOptionsDlg::CmHelp() {
    ShowHelp(this, HELP_CONTEXT, kHelpContext);
}

void TOptionsDlg::SetupWindow() {
    TDialog::SetupWindow();
    soundfileedit->CompleteFileNames();
    // The label keeps its old text; the formats that play are told here.
    if (QWidget* browse = browse_button_->Widget())
        browse->setToolTip(QString::fromUtf8(kFormatsPlayed));
    CentreOverParent();
    // The user is likely to try a sound: the audio device opens meanwhile, off this thread.
    OpenSoundDevice();
}

void TOptionsDlg::CmSoundTest() {
    char soundfilename[80];
    CopyText(soundfilename, soundfileedit->GetText());
    const SoundResult result = PlaySoundFile(soundfilename, SND_ASYNC | SND_NODEFAULT);
    if (result == SoundResult::kPlaying)
        return;
    const std::string text =
        std::string("Error Playing Sound file\n") + Reason(result, soundfilename);
    MessageBox(text.c_str(), "Error", MB_OK);
}

void TOptionsDlg::CmBrowse() {
    const std::string chosen = AskFileName(this, "Sound File", kSoundFilter, false);
    if (chosen.empty())
        return;
    // A file in the working directory (the data directory) by its name alone, as the sound
    // call finds it there.
    std::string name = chosen;
    const std::filesystem::path path(chosen);
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (!error && std::filesystem::equivalent(path.parent_path(), here, error))
        name = path.filename().string();
    std::string cp1252;
    if (!EditTakes(QString::fromUtf8(name)) || !Utf8ToCp1252(name, &cp1252)) {
        MessageBox("The name of that file has characters that the settings cannot keep: "
                   "rename it, or choose another.",
                   "Error", MB_OK);
        return;
    }
    if (cp1252.size() >= sizeof(TOptionTransfer::soundfilename)) {
        MessageBox("The name of that file, with its folders, is longer than the 79 characters "
                   "that the settings keep: move it to a folder with a shorter name, or choose "
                   "another.",
                   "Error", MB_OK);
        return;
    }
    soundfileedit->SetText(cp1252);
}
