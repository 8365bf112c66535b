#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The system calls a save makes, so that tests can make any one of them fail. Each has the
// meaning and the result of the POSIX call of the same name (-1 and errno on failure).
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual int Fsync(int fd);
    virtual int Ftruncate(int fd, off_t length);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Fchown(int fd, uid_t owner, gid_t group);
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
};

// The real calls.
FileWriter& PosixFileWriter();

// Replaces the file at path with content so that, at any moment and whatever fails, the
// file holds either its old content or the whole new one: the content goes to a new file in
// the same directory, is flushed to disk and renamed over the old file. A symbolic link is
// followed and the file it names is replaced. The file keeps its permission bits, its owner
// and its group (a new one gets the umask's bits).
//
// Refused, with the file untouched: a path that names something other than a regular file,
// a file this process could not open for writing, and one whose owner or group this process
// could not give the new file (EPERM). When the directory does not let the new file be made
// but the file itself is writable, the content is written in place, and a journal keeps the
// promise: the new content and the file's identity (device, inode, path, size) are first
// written and flushed to a journal in the user's state directory (see
// SaveJournalDirectory), then the file is overwritten and flushed, and the journal removed.
// A writer killed in between, or whose write of the file fails part-way, leaves the journal,
// and CompleteInterruptedSaves finishes its write. Without a state directory of our own, or
// when the journal or the room for a longer content cannot be had, the save is refused with
// the file untouched.
//
// New files are named ".<name>.quillane-<pid>-XXXXXX"; those left by a writer that died are
// removed at the next save of the same file and by RemoveStaleTempFiles. On failure the new
// file is removed and false returned, errno telling why.
bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                           FileWriter& writer = PosixFileWriter());

// $XDG_STATE_HOME/quillane (default ~/.local/state/quillane), made 0700 if missing; empty
// when there is none that is a real directory of this user's alone.
std::string SaveJournalDirectory();

// What start-up did with the journal of one in-place save whose writer died.
struct InterruptedSave {
    enum class Outcome {
        kCompleted, // the file held the journal's identity and now holds its whole content
        kDiscarded, // the file is another one now, or changed since: it is left as it is
        kFailed,    // the file could not be written now; the journal is kept for next time
    };
    std::string path;
    Outcome outcome;
};

// Finishes the in-place saves that a killed writer left half done (see ReplaceFileAtomically).
// A journal is applied only while its file is the same one (device, inode, path, and a size
// the write could have left) and its writer is gone; the journal of a living writer is left.
// The window calls it at start, before it reads any data file.
std::vector<InterruptedSave> CompleteInterruptedSaves(FileWriter& writer = PosixFileWriter());

// True when a journal of a writer that is gone says path is the target of a save cut short:
// its content is then not what the save meant. For a reader that must not write.
bool SaveWasInterrupted(const std::string& path);

// Removes from dir the new files of ReplaceFileAtomically (by their name) whose writer is
// gone; returns how many. Only for a directory this process holds against other copies.
int RemoveStaleTempFiles(const std::string& dir, FileWriter& writer = PosixFileWriter());

// A write past the process's file size limit then fails instead of ending the process.
// Both programs call it before they load anything.
void IgnoreFileSizeSignal();
