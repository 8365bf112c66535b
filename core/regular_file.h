#pragma once

// Reading the user's data files: only regular files, never blocking, never more than a bound.

#include "core/file_snapshot.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum class FileOpenResult {
    kOpened,
    kMissing,    // nothing by that name (or a link to nothing)
    kNotRegular, // a directory, FIFO, device or socket: never read, never replaced
    kUnreadable, // there, but this process may not read it (or the read broke off)
};

// Opens a regular file for reading without blocking on a FIFO and without reading a device:
// the descriptor (close-on-exec, the caller closes it) and the file's size, or -1 with the
// reason in *result.
int OpenRegularFile(const char* path, FileOpenResult* result, std::uint64_t* size);

// A regular file open for reading. A FIFO does not block the open and a device is refused,
// so a hostile name can neither hang the program nor feed it without end.
class RegularFileReader {
public:
    explicit RegularFileReader(const char* path);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    FileOpenResult Result() const { return result_; }
    bool IsOpen() const { return fd_ >= 0; }
    // The size when it was opened.
    std::uint64_t Size() const { return size_; }
    // The identity of the open file (not present when it is not open).
    FileIdentity Identity() const { return fd_ >= 0 ? IdentifyOpenFile(fd_) : FileIdentity{}; }
    // Fills up to size bytes; fewer only at the end of the file or at a read error, after
    // which Failed() tells which.
    std::size_t Read(void* buffer, std::size_t size);
    bool Failed() const { return failed_; }

private:
    int fd_ = -1;
    FileOpenResult result_ = FileOpenResult::kMissing;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

// The whole of a small file, at most max_bytes of it.
struct FileBytes {
    FileOpenResult result = FileOpenResult::kMissing;
    std::string bytes;
    bool failed = false;   // a read error ended the read early
    bool longer = false;   // the file goes on past max_bytes
    FileIdentity identity; // of the file read
};
FileBytes ReadRegularFile(const char* path, std::size_t max_bytes);
