#pragma once

// The desktop's standard file dialog for one file to open or to save.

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
