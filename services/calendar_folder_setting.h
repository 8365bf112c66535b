#pragma once

// The user's choice of Setup, Calendar Folder: the folder that holds one iCalendar file per
// event, for a sync program (vdirsyncer) to pair with a calendar server. It is kept in the
// program's own settings, $XDG_CONFIG_HOME/quillane/quillane.conf, group [Calendar], key
// Folder: an absolute path, or missing or empty when the folder is off.

#include <string>

// The folder chosen, in the file system's encoding; empty when it is off, or when the setting
// holds no absolute path (a relative one would name a different folder in each directory
// the program starts in).
std::string CalendarFolderSetting();

// Keeps folder (absolute, in the file system's encoding), or switches it off for an empty one.
// False when the settings could not be written.
bool SetCalendarFolderSetting(const std::string& folder);
