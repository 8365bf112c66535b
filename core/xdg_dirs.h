#pragma once

// The user's base directories, as the XDG base directory rules define them.

#include <string>

enum class XdgDir {
    kConfig, // $XDG_CONFIG_HOME, else ~/.config
    kData,   // $XDG_DATA_HOME, else ~/.local/share
    kState,  // $XDG_STATE_HOME, else ~/.local/state
};

// The directory from the environment: the variable when it holds an absolute path (an empty
// or relative one is ignored, as the rules say), else its default under $HOME when that is
// absolute (as the launcher and the desktop find it). Empty when there is neither.
std::string XdgBaseDir(XdgDir kind);

// The same from the given values (either may be null).
std::string XdgBaseDir(XdgDir kind, const char* variable, const char* home);
