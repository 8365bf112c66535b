#pragma once

#include <optional>
#include <string>
#include <string_view>

// Starting the program when the user logs in: an entry in the user's XDG autostart folder
// that the desktop reads at login, $XDG_CONFIG_HOME/autostart/quillane.desktop (by default
// ~/.config/autostart). The entry starts this very program in the data directory it runs
// in now.

// Where the entry lives, from the values of XDG_CONFIG_HOME and HOME (either may be null).
// A relative XDG_CONFIG_HOME is ignored, as the base directory rules say. Empty when neither
// gives a folder.
std::string AutostartEntryPath(const char* xdg_config_home, const char* home);
// The same from this process's environment; without HOME, from the user database.
std::string AutostartEntryPath();

// The entry's text: program and directory as absolute paths, quoted and escaped so that any
// name starts that program there and nothing else. None for a name that is not UTF-8 or has
// a control character (which an entry cannot hold), and for a program name with a percent
// sign (which not every desktop reads back).
std::optional<std::string> AutostartEntry(std::string_view program, std::string_view directory);

// Whether the entry is there.
bool StartsAtLogin();
// Writes the entry (creating its folder; replacing a file of that name atomically) or
// removes it. False, with errno set, when that could not be done; removing an entry that
// is not there succeeds. Program and directory must be absolute paths.
bool SetStartAtLogin(bool on, std::string_view program, std::string_view directory);

// The running program's own file, for the entry: empty if it cannot be found.
std::string ThisProgramFile();
