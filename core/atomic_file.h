#pragma once

#include "core/file_snapshot.h"
#include "core/regular_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The system calls a save makes, so that tests can make any one of them fail or do something
// in between. Each has the meaning and the result of the POSIX call of the same name (-1 and
// errno on failure). Names are taken relative to an open directory, as openat(2) does; a
// journal's files are named by absolute paths (AT_FDCWD).
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual int OpenAt(int dir, const char* name, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual int Fsync(int fd);
    virtual int Ftruncate(int fd, off_t length);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Fchown(int fd, uid_t owner, gid_t group);
    virtual int Close(int fd);
    // renameat2(2) within one directory: flags 0, RENAME_EXCHANGE or RENAME_NOREPLACE.
    virtual int RenameAt(int dir, const char* from, const char* to, unsigned flags);
    virtual int UnlinkAt(int dir, const char* name);
};

// The real calls.
FileWriter& PosixFileWriter();

// A file descriptor that is closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The file a save changes, found once: the directory that holds it, open, and its name there.
// Every later step names the file through that directory, so a link swapped in after the
// look cannot send the save elsewhere.
//
// A symbolic link is followed only where the kernel's rule for sticky directories would let
// it be, and stricter: when the link is this user's own, or when its directory is writable by
// no one but its owner and the link is that owner's too. A link another user could have
// planted (in /tmp, in a shared folder) is refused: it could turn a save against any file of
// this user's.
struct SaveTarget {
    UniqueFd dir;
    std::string name;
    // A link on the way was refused (errno is then EPERM).
    bool link_refused = false;

    // The file's absolute path as found now; empty when its directory cannot be named.
    std::string AbsolutePath() const;
};

// False with errno when path cannot be followed to a name in a directory of its own.
bool FindSaveTarget(const std::string& path, SaveTarget* target);

// A file as read through one descriptor, no more than a bound of it.
struct CurrentFile {
    FileOpenResult result = FileOpenResult::kMissing;
    bool failed = false;    // a read error broke the read off
    bool too_large = false; // the file is larger than the bound (only the bound's bytes kept)
    int error = 0;          // why it was not opened, or EISDIR and EINVAL for what is no file
    FileIdentity identity;
    std::string bytes;
};

// How much of a file is read: at most max_bytes; a longer file is either not read at all
// (refuse_longer) or read that far, as a format that ignores what follows wants.
struct ReadBound {
    std::uint64_t max_bytes = 0;
    bool refuse_longer = true;
};

// The file at target as it is now (never following a link there), within bound.
CurrentFile ReadSaveTarget(const SaveTarget& target, ReadBound bound);

// What one replacement of a file found and did.
struct Replacement {
    enum class Outcome {
        kReplaced, // the content is in place, and what it replaced was the expected file
        kOtherOut, // the content is in place, but it replaced another program's file: came_out
        kChanged,  // nothing written: the file is not the expected one any more (read again)
        kFailed,   // nothing written: errno, or the file was left as it was for a reason
    };
    Outcome outcome = Outcome::kFailed;
    int error = 0;
    CurrentFile came_out; // for kOtherOut: the file the content replaced
    FileIdentity written; // for kReplaced and kOtherOut: the new file now there
};

// Replaces the file at target with content so that, at any moment and whatever fails, the
// file holds either its old content or the whole new one: the content goes to a new file in
// the same directory, is flushed to disk and exchanged with the old file in one step
// (renameat2 RENAME_EXCHANGE; RENAME_NOREPLACE where there was none). What comes out is then
// compared with expected, so that another program's replacement landing between the caller's
// read and the exchange is never lost: it is handed back as came_out, and the caller merges
// it. Where a file system cannot exchange, the file is checked just before a plain rename.
// With expected null whatever was there is replaced.
//
// The file keeps its permission bits, its owner and its group (a new one gets the umask's
// bits). Refused, with the file untouched: something other than a regular file, a file this
// process could not open for writing, and one whose owner or group this process could not
// give the new file (EPERM).
//
// When the directory does not let the new file be made but the file itself is writable, the
// content is written in place, and a journal keeps the promise: the new content and the
// file's identity (device, inode, path, size) are first written and flushed to a journal in
// the user's state directory (see SaveJournalDirectory), then the file is overwritten and
// flushed, and the journal removed. A writer killed in between, or whose write of the file
// fails part-way, leaves the journal, and FinishInterruptedSave or CompleteInterruptedSaves
// finishes its write. Without a state directory of our own, or when the journal or the room
// for a longer content cannot be had, the save is refused with the file untouched.
//
// New files are named ".<name>.quillane-<pid>-XXXXXX"; those left by a writer that died are
// removed at the next save of the same file and by RemoveStaleTempFiles.
Replacement ReplaceSaveTarget(const SaveTarget& target, std::string_view content,
                              const CurrentFile* expected, ReadBound bound,
                              FileWriter& writer = PosixFileWriter());

// The same for a caller that merges nothing (an exported calendar, the autostart entry, a
// built table): whatever is at path is replaced. False with errno on failure.
bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                           FileWriter& writer = PosixFileWriter());

// $XDG_STATE_HOME/quillane (default ~/.local/state/quillane), made 0700 if missing; empty
// when there is none that is a real directory of this user's alone.
std::string SaveJournalDirectory();

// What was done with the journal of one in-place save whose writer died.
struct InterruptedSave {
    enum class Outcome {
        kCompleted, // the file held the journal's identity and now holds its whole content
        kDiscarded, // the file is another one now, or changed since: it is left as it is
        kFailed,    // the file could not be written now; the journal is kept for next time
    };
    std::string path;
    Outcome outcome;
};

// Finishes the in-place saves that a killed writer left half done (see ReplaceSaveTarget).
// A journal is applied only while its file is the same one (device, inode, path, and a size
// the write could have left) and its writer is gone; the journal of a living writer is left.
// The window calls it at start, before it reads any data file.
std::vector<InterruptedSave> CompleteInterruptedSaves(FileWriter& writer = PosixFileWriter());

// The same for the one file at target, for a reader about to take its content as data: a
// file whose save was cut short must never be read as if it were whole.
struct PendingSave {
    enum class State {
        kNone,      // no save of it was cut short
        kCompleted, // one was, and is finished now: the file holds content
        kWaiting,   // one was and cannot be finished now, or its writer is still at work
    };
    State state = State::kNone;
    bool ours = false; // the save cut short was this process's own
    std::string content;
};
PendingSave FinishInterruptedSave(const SaveTarget& target, FileWriter& writer = PosixFileWriter());

// True when a journal of a writer that is gone says path is the target of a save cut short:
// its content is then not what the save meant. For a reader that must not write.
bool SaveWasInterrupted(const std::string& path);

// Removes from dir the new files of ReplaceSaveTarget (by their name) whose writer is gone;
// returns how many. Only for a directory this process holds against other copies.
int RemoveStaleTempFiles(const std::string& dir, FileWriter& writer = PosixFileWriter());

// A write past the process's file size limit then fails instead of ending the process.
// Both programs call it before they load anything.
void IgnoreFileSizeSignal();
