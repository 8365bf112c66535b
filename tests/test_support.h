#pragma once

#include "core/clock.h"
#include "events/event.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Fixes the program's today for the life of the object.
class FixedToday {
public:
    FixedToday(unsigned day, unsigned month, unsigned year) {
        ProgramClock::SetToday(TDate(day, month, year));
    }
    explicit FixedToday(TDate day) { ProgramClock::SetToday(day); }
    ~FixedToday() { ProgramClock::SetToday(std::nullopt); }
    FixedToday(const FixedToday&) = delete;
    FixedToday& operator=(const FixedToday&) = delete;
};

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs the test body's file work inside a directory, restoring the working directory after.
class WorkingDir {
public:
    explicit WorkingDir(const std::filesystem::path& dir);
    ~WorkingDir();

private:
    std::filesystem::path old_;
};

// Sets an environment variable (or removes it, for null) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A test's own configuration, state, data and cache directories and home, made fresh and set
// for the life of the object (the programs the test runs inherit them), so that nothing it
// runs reads or writes the developer's: quillane.conf there names the calendar folder that
// quillane-list --import --write also writes, and the state directory holds the folder's
// map and the journals of saves.
class OwnXdgDirs {
public:
    OwnXdgDirs();
    OwnXdgDirs(const OwnXdgDirs&) = delete;
    OwnXdgDirs& operator=(const OwnXdgDirs&) = delete;

    std::string Config() const { return root_.File("config"); }
    std::string State() const { return root_.File("state"); }
    std::string Data() const { return root_.File("data"); }
    std::string Home() const { return root_.File("home"); }

private:
    TempDir root_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Makes every later write of this process fail past bytes, as on a full disk (for a child
// process of a death test). Unless SIGXFSZ is ignored, such a write ends the process.
void LimitFileSize(long bytes);

// Saves content to path as in a directory that refuses new files, and kills the saving child
// process (SIGKILL) half-way through its write of the file: path is left torn, with the
// journal of a writer that is gone. False if the child did not die that way.
[[nodiscard]] bool KillInPlaceSaveHalfWay(const std::string& path, std::string_view content);

// Another process (a child, as a sync program would) puts content at path: written to a new
// file renamed over it, or rewritten in place (in_place). True when it did.
[[nodiscard]] bool WriteByOtherProcess(const std::string& path, std::string_view content,
                                       bool in_place);

// The path that name, taken relative to the open directory dir (or AT_FDCWD), names: what a
// test's FileWriter compares against the files it means.
std::string PathAt(int dir, const char* name);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);

// An event as the entry dialog would make it.
std::unique_ptr<Event> MakeEvent(Event::Recurrence kind, unsigned day, unsigned month,
                                 unsigned year, int notice_days, std::string_view name,
                                 std::string_view type);
