/*
 * Loads the shared library at most once per path setting and keeps the outcome, good or bad, in
 * one process-wide record. CalendarModule fills that record on its first call and answers later
 * calls from it. SetCalendarModulePath resets it, so the next call tries again.
 */
#include "calendar/calendar_loader.h"

#include "calendar/calendar_module.h"
#include "core/program_files.h"

#include <dlfcn.h>

#include <string>

namespace {

const char kModuleName[] = "quillane-calendar.so";

struct Loaded {
    std::string path; // as set for tests; else found
    const CalendarModuleApi* api = nullptr;
    std::string error;
    bool tried = false;
};

Loaded& TheModule() {
    static Loaded* loaded = new Loaded; // kept to the end: the module is never unloaded
    return *loaded;
}

std::string FindModule(const Loaded& m) {
    return m.path.empty() ? FindProgramFile(kModuleName, QUILLANE_CALENDAR_FROM_BIN, false)
                          : m.path;
}

} // namespace

const CalendarModuleApi* CalendarModule(std::string* error) {
    Loaded& m = TheModule();
    if (!m.tried) {
        // Set before the attempt, so that a failure is remembered too: later calls repeat the
        // stored error without another search or load.
        m.tried = true;
        const std::string path = FindModule(m);
        void* handle = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto entry =
            handle ? reinterpret_cast<CalendarModuleEntry>(::dlsym(handle, kCalendarModuleEntry))
                   : nullptr;
        // The module compares this version with its own and answers null when they differ.
        m.api = entry ? entry(kCalendarModuleVersion) : nullptr;
        if (path.empty()) {
            m.error = std::string("The calendar module (") + kModuleName +
                      ") was not found beside the program.";
        } else if (!handle) {
            const char* why = ::dlerror();
            m.error = "The calendar module " + path +
                      " could not be loaded: " + (why ? why : "unknown error") + ".";
        } else if (!m.api) {
            // Another build's module: its records may not be ours.
            m.error = "The calendar module " + path + " is of another version of the program.";
        }
    }
    // error may be null, and is left untouched on success.
    if (!m.api && error)
        *error = m.error;
    return m.api;
}

void SetCalendarModulePath(const char* path) {
    Loaded& m = TheModule();
    // Null or an empty path brings back the search in FindModule.
    m.path = path ? path : "";
    m.api = nullptr;
    m.error.clear();
    m.tried = false;
}
