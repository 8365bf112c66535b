#pragma once

// The program's own files that are not linked into it (the sound player, the calendar
// module): beside the running program in a build tree, or in its library folder once
// installed.

#include <string>

// The path of name beside the running program, or else in lib_from_bin (the library folder's
// path from the program's folder); with executable, only a file this process may run. Empty
// when neither place holds a regular file of that name.
std::string FindProgramFile(const char* name, const char* lib_from_bin, bool executable);
