#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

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
// could not give the new file (EPERM). When the directory does not let the
// new file be made but the file itself is writable, the content is written in place instead.
//
// New files are named ".<name>.quillane-<pid>-XXXXXX"; those left by a writer that died are
// removed at the next save of the same file. On failure the new file is removed and false
// returned, errno telling why.
bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                           FileWriter& writer = PosixFileWriter());

// A write past the process's file size limit then fails instead of ending the process.
// Both programs call it before they load anything.
void IgnoreFileSizeSignal();
