#pragma once

// The program's own settings file, apart from the data directory's quillane.ini:
// $XDG_CONFIG_HOME/quillane/quillane.conf (by default ~/.config/quillane/quillane.conf),
// read and written with QSettings in its INI format. Each user of it keeps a group of its own.

#include <string>

// Where the settings are; empty when neither XDG_CONFIG_HOME nor HOME gives a folder.
std::string ProgramSettingsPath();

// Whether QSettings may open the file at path: it is not there, or it is a regular file of a
// sane size. A fifo or a device would block the read or never end it.
bool ProgramSettingsSafeToOpen(const std::string& path);
