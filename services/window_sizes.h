#pragma once

// The sizes the user gave the program's resizable windows, kept in the program's own
// settings (services/program_settings.h) in the group [Windows], one key per window, so that
// each opens again at the size it was left at.

#include <QSize>

#include <optional>
#include <string>

// The size kept for the window called name; none when none is kept, or the settings file is
// missing, no regular file, unreadable or damaged, or the value is no size of a window.
std::optional<QSize> RememberedWindowSize(const std::string& name);

// Keeps size for the window called name (making the folder). False when it could not be
// written; a settings file that is damaged or no regular file is left as it is.
bool RememberWindowSize(const std::string& name, QSize size);
