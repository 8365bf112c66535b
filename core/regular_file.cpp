/*
 * Opens a path for reading only if it leads to a regular file, and reads it whole up to a bound.
 * The opening function checks the descriptor and reports why it refused; the reader owns that
 * descriptor and closes it, and the bounded read builds on the reader.
 */
#include "core/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const char* path, FileOpenResult* result, std::uint64_t* size) {
    *size = 0;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *result = errno == ENOENT ? FileOpenResult::kMissing : FileOpenResult::kUnreadable;
        return -1;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the check holds for the very file that was opened even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        *result = FileOpenResult::kUnreadable;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        *result = FileOpenResult::kNotRegular;
        return -1;
    }
    *size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    *result = FileOpenResult::kOpened;
    return fd;
}

RegularFileReader::RegularFileReader(const char* path) {
    fd_ = OpenRegularFile(path, &result_, &size_);
}

RegularFileReader::~RegularFileReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Fewer bytes than asked for mean the end of the file or an error, which failed_ tells apart.
// After an error, further calls return 0.
std::size_t RegularFileReader::Read(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (fd_ >= 0 && !failed_ && done < size) {
        const ssize_t n = ::read(fd_, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed_ = true;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

FileBytes ReadRegularFile(const char* path, std::size_t max_bytes) {
    FileBytes file;
    RegularFileReader reader(path);
    file.result = reader.Result();
    if (!reader.IsOpen())
        return file;
    file.identity = reader.Identity();
    // One byte past the bound tells a file of exactly max_bytes from a longer one. Room for
    // the size the file had when opened and that byte, more only as it turns out longer: a
    // bound of gigabytes costs a small file nothing.
    const std::size_t bound = max_bytes + 1;
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(reader.Size() + 1, bound)),
                      '\0');
    std::size_t got = reader.Read(bytes.data(), bytes.size());
    // A full buffer means there may be more. With a bound of 101, a file of 40 bytes when opened
    // gets 41; if it has grown and fills them, the buffer becomes 82, then 101.
    while (got == bytes.size() && got < bound && !reader.Failed()) {
        bytes.resize(std::min(bound, got * 2));
        got += reader.Read(bytes.data() + got, bytes.size() - got);
    }
    file.failed = reader.Failed();
    file.longer = got > max_bytes;
    // The extra byte served to set longer and is cut off again, so the caller gets at most
    // max_bytes.
    bytes.resize(got > max_bytes ? max_bytes : got);
    file.bytes = std::move(bytes);
    return file;
}
