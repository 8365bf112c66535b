#pragma once

// The user's choice of Setup, Notify When Due. quillane.ini holds the data directory's
// three settings and nothing else, so this one lives in the program's own settings,
// $XDG_CONFIG_HOME/quillane/quillane.conf (by default ~/.config/quillane/quillane.conf).

#include <string>

// Where the settings are; empty when neither XDG_CONFIG_HOME nor HOME gives a folder.
std::string NotifySettingsPath();

// On unless the settings say off; a missing, unreadable or damaged file means on.
bool NotifyWhenDue();

// Writes the choice (creating the folder). False when it could not be written; a file that
// is there but damaged, or is no regular file, is left as it is and not written.
bool SetNotifyWhenDue(bool on);
