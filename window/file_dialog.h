#pragma once

// The desktop's standard file dialog for one file to open or to save, or for a folder.

#include <string>

class TWindow;

// Asks, over owner, for an existing file to open (for_saving false) or for a file to save
// (for_saving true, starting at suggested_name, asking before an existing file is replaced).
// filter is in QFileDialog's form ("Calendars (*.ics *.vcf)"). The dialog fits the available
// area of owner's screen, and opens in the folder of the file last chosen in any of these
// dialogs (kept in the program's own settings) while that is there, else in the user's home.
// The chosen path in the file system's encoding, or empty when the user cancelled.
std::string AskFileName(TWindow* owner, const char* caption, const char* filter, bool for_saving,
                        const char* suggested_name = "");

// Asks, over owner, for an existing folder (the dialog lists folders only), opening in
// start_folder while that is a folder, else as AskFileName opens. The chosen folder's absolute
// path in the file system's encoding, or empty when the user cancelled.
std::string AskFolderName(TWindow* owner, const char* caption, const std::string& start_folder);
