#pragma once

// Finds and loads the calendar module (calendar_module.h) once, at the first call.

#include <string>

struct CalendarModuleApi;

// The module's functions; null when it cannot be loaded, and then error says why (a text
// for the user, the file's path in it).
const CalendarModuleApi* CalendarModule(std::string* error);

// Where the module is, for tests; by default beside the program, or in the program's library
// folder as installed.
void SetCalendarModulePath(const char* path);
