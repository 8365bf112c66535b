#include "core/atomic_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

int FileWriter::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t FileWriter::Write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}
int FileWriter::Fsync(int fd) {
    return ::fsync(fd);
}
int FileWriter::Ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int FileWriter::Fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int FileWriter::Fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int FileWriter::Close(int fd) {
    return ::close(fd);
}
int FileWriter::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int FileWriter::Unlink(const char* path) {
    return ::unlink(path);
}

FileWriter& PosixFileWriter() {
    static FileWriter writer;
    return writer;
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

constexpr char kTempMark[] = ".quillane-";

bool WriteAll(FileWriter& writer, int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = writer.Write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that writing to path really changes: the target of a symbolic link.
std::string ResolveTarget(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 16; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
        if (n < 0)
            return target;
        link[n] = '\0';
        if (link[0] == '/')
            target = link;
        else
            target = DirectoryOf(target) + "/" + link;
    }
    return target;
}

mode_t UmaskMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// ".<name>.quillane-" : the start of every new file made for name.
std::string TempPrefix(const std::string& target) {
    std::string prefix = ".";
    prefix += BaseOf(target);
    prefix += kTempMark;
    return prefix;
}

// A leftover is ours to remove when the process that made it is gone. Our own pid counts as
// gone: one thread saves one file at a time, so none of ours is in progress.
bool WriterIsGone(std::string_view pid_text) {
    long pid = 0;
    for (const char c : pid_text) {
        if (c < '0' || c > '9' || pid > 10'000'000)
            return false;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0)
        return false;
    if (pid == static_cast<long>(::getpid()))
        return true;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveLeftovers(const std::string& target, FileWriter& writer) {
    const std::string dir = DirectoryOf(target);
    const std::string prefix = TempPrefix(target);
    DIR* listing = ::opendir(dir.c_str());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        const std::string_view rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos || !WriterIsGone(rest.substr(0, dash)))
            continue;
        const std::string leftover = dir + "/" + std::string(name);
        struct stat st {};
        if (::lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            writer.Unlink(leftover.c_str());
    }
    ::closedir(listing);
}

// Makes the new file beside target; -1 with errno when the directory refuses it.
int MakeTempFile(const std::string& target, FileWriter& writer, std::string* temp) {
    static std::minstd_rand random(std::random_device{}());
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string start = DirectoryOf(target) + "/" + TempPrefix(target) +
                              std::to_string(static_cast<long>(::getpid())) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = start;
        for (int i = 0; i < 6; ++i)
            temp->push_back(kLetters[random() % (sizeof kLetters - 1)]);
        const int fd =
            writer.Open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The directory refused a new file: overwrite the old one through fd. Writing before cutting
// keeps the old content whole when not a byte can be written.
bool WriteInPlace(FileWriter& writer, int fd, std::string_view content) {
    return WriteAll(writer, fd, content) &&
           writer.Ftruncate(fd, static_cast<off_t>(content.size())) == 0 && writer.Fsync(fd) == 0;
}

void SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view content, FileWriter& writer) {
    const std::string target = ResolveTarget(path);

    // Opening the old file for writing is the test of whether we may change it at all; the
    // descriptor is kept for the in-place fallback. A FIFO without a reader, a directory or a
    // device fails here or at the fstat below.
    struct stat old {};
    const int existing =
        writer.Open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (existing < 0 && errno != ENOENT)
        return false;
    if (existing >= 0 && (::fstat(existing, &old) != 0 || !S_ISREG(old.st_mode))) {
        writer.Close(existing);
        return false;
    }

    RemoveLeftovers(target, writer);

    std::string temp;
    const int fd = MakeTempFile(target, writer, &temp);
    if (fd < 0) {
        const int error = errno;
        if (existing < 0)
            return false;
        const bool in_place = (error == EACCES || error == EPERM || error == EROFS) &&
                              WriteInPlace(writer, existing, content);
        return writer.Close(existing) == 0 && in_place;
    }

    bool ok = true;
    if (existing >= 0) {
        writer.Close(existing);
        // Before the mode: a change of owner clears the set-id bits. A file this process
        // may not give back to its owner (another user's, writable by all) is left as it
        // is rather than handed to us.
        if (writer.Fchown(fd, old.st_uid, old.st_gid) != 0)
            ok = false;
    }
    const mode_t mode = existing >= 0 ? (old.st_mode & 07777) : UmaskMode();
    ok = ok && writer.Fchmod(fd, mode) == 0 && WriteAll(writer, fd, content) &&
         writer.Fsync(fd) == 0;
    ok = writer.Close(fd) == 0 && ok;
    ok = ok && writer.Rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        writer.Unlink(temp.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable.
    SyncDirectory(DirectoryOf(target));
    return true;
}
