#pragma once

// The program's own settings, apart from the data directory's quillane.ini: a QSettings file
// in the user's configuration folder, $XDG_CONFIG_HOME/quillane/quillane.conf (by default
// ~/.config/quillane/quillane.conf), in QSettings' INI format. Each user of it keeps a group
// of its own; keys are "Group/Key".

#include <QString>
#include <QVariant>

#include <string>

// Where the settings are; empty when neither XDG_CONFIG_HOME nor HOME gives a folder.
std::string ProgramSettingsPath();

// The value of key; null when the file is missing, unreadable, damaged or not a regular file
// of a sane size (a FIFO or a device would block the read or never end it), or lacks the key.
QVariant ProgramSetting(const char* key);

// Writes the value (creating the folder). False when it could not be written; a file that is
// there but damaged, or is not safe to open, is left as it is and not written.
bool SetProgramSetting(const char* key, const QVariant& value);
