#include "core/atomic_file.h"

#include "core/regular_file.h"
#include "core/xdg_dirs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

int FileWriter::OpenAt(int dir, const char* name, int flags, mode_t mode) {
    return ::openat(dir, name, flags, mode);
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
int FileWriter::RenameAt(int dir, const char* from, const char* to, unsigned flags) {
    return ::renameat2(dir, from, dir, to, flags);
}
int FileWriter::UnlinkAt(int dir, const char* name) {
    return ::unlinkat(dir, name, 0);
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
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
constexpr char kJournalPrefix[] = "save-";
constexpr char kJournalTempMark[] = ".tmp-";
constexpr char kJournalMagic[] = "quillane save journal 1\n";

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

int OpenDirectory(int at, const std::string& path) {
    return ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The kernel's rule for links in sticky directories (fs.protected_symlinks), made to hold in
// every directory that someone else may write.
bool LinkMayBeFollowed(const struct stat& dir, const struct stat& link) {
    if (link.st_uid == ::geteuid())
        return true;
    return (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 && link.st_uid == dir.st_uid;
}

bool SameInode(const struct stat& st, const FileIdentity& id) {
    return static_cast<std::uint64_t>(st.st_dev) == id.device &&
           static_cast<std::uint64_t>(st.st_ino) == id.inode;
}

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.present = S_ISREG(st.st_mode);
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return id;
}

// The file named name in dir, read through one descriptor within bound; a link there is not
// followed (it is not a regular file).
CurrentFile ReadAt(int dir, const char* name, ReadBound bound) {
    CurrentFile file;
    const UniqueFd fd(
        ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        file.error = errno;
        file.result = errno == ENOENT  ? FileOpenResult::kMissing
                      : errno == ELOOP ? FileOpenResult::kNotRegular
                      : errno == ENXIO ? FileOpenResult::kNotRegular
                                       : FileOpenResult::kUnreadable;
        return file;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        file.result = FileOpenResult::kUnreadable;
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.result = FileOpenResult::kNotRegular;
        file.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return file;
    }
    file.result = FileOpenResult::kOpened;
    file.identity = IdentityOf(st);
    if (bound.refuse_longer && file.identity.size > bound.max_bytes) {
        file.too_large = true;
        return file;
    }
    // The size is only a hint: the file may grow while it is read. One byte past the bound
    // tells a file of exactly max_bytes from a longer one.
    const std::uint64_t want = std::min(file.identity.size, bound.max_bytes) + 1;
    file.bytes.resize(static_cast<std::size_t>(want));
    std::size_t got = 0;
    for (;;) {
        if (got == file.bytes.size()) {
            if (got > bound.max_bytes)
                break;
            file.bytes.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(bound.max_bytes + 1, got * 2 + 4096)));
        }
        const ssize_t n = ::read(fd.Get(), file.bytes.data() + got, file.bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            file.failed = true;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > bound.max_bytes) {
        file.too_large = true;
        got = bound.refuse_longer ? 0 : static_cast<std::size_t>(bound.max_bytes);
    }
    file.bytes.resize(got);
    return file;
}

// What was read at two moments is the same file: the same inode holding the same bytes.
// (A rewrite in place within one tick of the clock keeps size and mtime, so the bytes decide.)
bool SameFile(const CurrentFile& a, const CurrentFile& b) {
    return a.result == b.result && a.identity.device == b.identity.device &&
           a.identity.inode == b.identity.inode && a.too_large == b.too_large && a.bytes == b.bytes;
}

mode_t UmaskMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// ".<name>.quillane-" : the start of every new file made for name.
std::string TempPrefix(const std::string& name) {
    std::string prefix = ".";
    prefix += name;
    prefix += kTempMark;
    return prefix;
}

std::optional<unsigned long long> ParseNumber(std::string_view text) {
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    unsigned long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// A leftover is ours to remove when the process that made it is gone. Our own pid counts as
// gone: one thread saves one file at a time, so none of ours is in progress.
bool WriterIsGone(unsigned long long pid) {
    if (pid == 0 || pid > 10'000'000)
        return false;
    if (pid == static_cast<unsigned long long>(::getpid()))
        return true;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The same for a pid as a file's name gives it.
bool WriterIsGone(std::string_view pid_text) {
    const auto pid = ParseNumber(pid_text);
    return pid && WriterIsGone(*pid);
}

// For a new file of ours whose writer is gone (".<name>.quillane-<pid>-XXXXXX"), the name of
// the file it was made for.
std::optional<std::string_view> LeftoverFor(std::string_view entry) {
    const auto mark = entry.rfind(kTempMark);
    if (!entry.starts_with('.') || mark == std::string_view::npos || mark < 2)
        return std::nullopt;
    const std::string_view rest = entry.substr(mark + sizeof kTempMark - 1);
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || rest.size() != dash + 7)
        return std::nullopt;
    for (const char c : rest.substr(dash + 1))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return std::nullopt;
    if (!WriterIsGone(rest.substr(0, dash)))
        return std::nullopt;
    return entry.substr(1, mark - 1);
}

std::vector<std::string> EntriesOf(int dir) {
    std::vector<std::string> names;
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    if (DIR* listing = ::fdopendir(copy)) {
        ::rewinddir(listing);
        while (const dirent* entry = ::readdir(listing))
            names.emplace_back(entry->d_name);
        ::closedir(listing);
    } else {
        ::close(copy);
    }
    return names;
}

bool IsRegularFileAt(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Removes the leftovers in dir: those made for name, or all of them for null.
int RemoveLeftovers(int dir, const std::string* name, FileWriter& writer) {
    int removed = 0;
    for (const std::string& entry : EntriesOf(dir)) {
        const auto made_for = LeftoverFor(entry);
        if (!made_for || (name && *made_for != *name))
            continue;
        if (IsRegularFileAt(dir, entry) && writer.UnlinkAt(dir, entry.c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool SyncDirectory(int dir, FileWriter& writer) {
    return writer.Fsync(dir) == 0;
}

bool SyncDirectory(const std::string& dir, FileWriter& writer) {
    const UniqueFd fd(OpenDirectory(AT_FDCWD, dir));
    return fd.IsOpen() && SyncDirectory(fd.Get(), writer);
}

// Makes the new file for name in dir; -1 with errno when the directory refuses it.
int MakeTempFile(int dir, const std::string& name, FileWriter& writer, std::string* temp) {
    static std::minstd_rand random(std::random_device{}());
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string start =
        TempPrefix(name) + std::to_string(static_cast<long>(::getpid())) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = start;
        for (int i = 0; i < 6; ++i)
            temp->push_back(kLetters[random() % (sizeof kLetters - 1)]);
        const int fd = writer.OpenAt(dir, temp->c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The user's journal directory, made (with its missing parents, 0700) when make is true.
std::string JournalDirectory(bool make) {
    const std::string base = XdgBaseDir(XdgDir::kState);
    if (base.empty())
        return {};
    const std::string dir = base + "/quillane";
    for (std::size_t at = 1; make && at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/')
            continue;
        if (::mkdir(dir.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 077) != 0 && (!make || ::chmod(dir.c_str(), 0700) != 0))
        return {};
    return dir;
}

// Overwrites the file open as fd (at offset 0) with content. Writing before cutting keeps
// the old content whole when not a byte can be written.
bool WriteInPlace(FileWriter& writer, int fd, std::string_view content) {
    return WriteAll(writer, fd, content) &&
           writer.Ftruncate(fd, static_cast<off_t>(content.size())) == 0 && writer.Fsync(fd) == 0;
}

// An in-place save as its journal records it: the file by its identity, and what it is to hold.
// The journal is the file "save-<device>-<inode>" in the state directory, a header of lines
// and then the content, numbers in decimal:
//   quillane save journal 1
//   pid <the writer's process>
//   dev <the file's device>
//   ino <its inode>
//   old <its size before the save>
//   new <the content's size>
//   path <the length of the path>
//   <the file's absolute path>
//   <the content: exactly "new" bytes, to the journal's end>
// It is made whole as "<name>.tmp-<pid>" and renamed into place (WriteJournal).
struct Journal {
    unsigned long long pid = 0, dev = 0, ino = 0, old_size = 0, new_size = 0;
    std::string path;
    std::string content;
};

std::string JournalHeader(const Journal& j) {
    std::string header = kJournalMagic;
    for (const auto& [key, value] :
         {std::pair{"pid", j.pid}, std::pair{"dev", j.dev}, std::pair{"ino", j.ino},
          std::pair{"old", j.old_size}, std::pair{"new", j.new_size},
          std::pair{"path", static_cast<unsigned long long>(j.path.size())}}) {
        header += key;
        header += ' ';
        header += std::to_string(value);
        header += '\n';
    }
    return header + j.path + "\n";
}

// "key <number>\n" at the start of in, taken off it.
bool TakeField(std::string_view* in, std::string_view key, unsigned long long* value) {
    const auto end = in->find('\n');
    if (end == std::string_view::npos || !in->starts_with(key) || in->size() <= key.size() ||
        (*in)[key.size()] != ' ')
        return false;
    const auto number = ParseNumber(in->substr(key.size() + 1, end - key.size() - 1));
    if (!number)
        return false;
    *value = *number;
    in->remove_prefix(end + 1);
    return true;
}

bool ParseJournal(std::string_view in, Journal* j) {
    unsigned long long path_size = 0;
    if (!in.starts_with(kJournalMagic))
        return false;
    in.remove_prefix(sizeof kJournalMagic - 1);
    if (!TakeField(&in, "pid", &j->pid) || !TakeField(&in, "dev", &j->dev) ||
        !TakeField(&in, "ino", &j->ino) || !TakeField(&in, "old", &j->old_size) ||
        !TakeField(&in, "new", &j->new_size) || !TakeField(&in, "path", &path_size))
        return false;
    if (path_size == 0 || in.size() <= path_size || in[path_size] != '\n')
        return false;
    j->path = in.substr(0, path_size);
    in.remove_prefix(path_size + 1);
    if (in.size() != j->new_size || j->path[0] != '/')
        return false;
    j->content = in;
    return true;
}

// Only a regular file of this user's is read as a journal. The folder is the user's alone
// (0700), so nothing else can put another file in its place between the look and the read.
bool ReadJournal(const std::string& file, Journal* j) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    RegularFileReader reader(file.c_str());
    if (!reader.IsOpen())
        return false;
    std::string bytes(static_cast<std::size_t>(reader.Size()), '\0');
    return reader.Read(bytes.data(), bytes.size()) == bytes.size() && !reader.Failed() &&
           ParseJournal(bytes, j);
}

std::string JournalName(const struct stat& st) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%ju-%ju", kJournalPrefix, static_cast<uintmax_t>(st.st_dev),
                  static_cast<uintmax_t>(st.st_ino));
    return name;
}

// The journal is made complete under a temporary name and renamed into place, so a journal
// that exists is whole.
bool WriteJournal(FileWriter& writer, const std::string& dir, const std::string& journal,
                  const Journal& j, std::string_view content) {
    const std::string temp = journal + kJournalTempMark + std::to_string(::getpid());
    const int fd = writer.OpenAt(AT_FDCWD, temp.c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(writer, fd, JournalHeader(j)) && WriteAll(writer, fd, content) &&
              writer.Fsync(fd) == 0;
    ok = writer.Close(fd) == 0 && ok;
    ok = ok && writer.RenameAt(AT_FDCWD, temp.c_str(), journal.c_str(), 0) == 0;
    if (!ok) {
        writer.UnlinkAt(AT_FDCWD, temp.c_str());
        return false;
    }
    return SyncDirectory(dir, writer);
}

// The directory refused a new file: the old one, open as fd, is overwritten, after its new
// content has been made durable in the journal.
bool WriteThroughJournal(FileWriter& writer, const SaveTarget& target, int fd,
                         const struct stat& old, std::string_view content) {
    const std::string dir = JournalDirectory(true);
    Journal j;
    j.path = target.AbsolutePath();
    if (dir.empty() || j.path.empty())
        return false;
    // Space for a longer content is taken before the file is touched, so that a full disk
    // refuses the save with the old content whole.
    if (content.size() > static_cast<std::size_t>(old.st_size) &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size())) != 0 &&
        errno != EOPNOTSUPP)
        return false;
    j.pid = static_cast<unsigned long long>(::getpid());
    j.dev = static_cast<unsigned long long>(old.st_dev);
    j.ino = static_cast<unsigned long long>(old.st_ino);
    j.old_size = static_cast<unsigned long long>(old.st_size);
    j.new_size = content.size();
    const std::string journal = dir + "/" + JournalName(old);
    if (!WriteJournal(writer, dir, journal, j, content))
        return false;
    // A failure from here on keeps the journal: the file is never read as data until the
    // write is finished (FinishInterruptedSave, CompleteInterruptedSaves).
    if (!WriteInPlace(writer, fd, content))
        return false;
    writer.UnlinkAt(AT_FDCWD, journal.c_str());
    SyncDirectory(dir, writer);
    return true;
}

// Whether the file at the journal's path is still the one it was made for, and of a size
// that overwriting it from the start could have left.
bool StillTheJournalsFile(const Journal& j, const struct stat& st) {
    const auto size = static_cast<unsigned long long>(st.st_size);
    return S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_dev) == j.dev &&
           static_cast<unsigned long long>(st.st_ino) == j.ino &&
           size >= std::min(j.old_size, j.new_size) && size <= std::max(j.old_size, j.new_size);
}

InterruptedSave::Outcome Complete(const Journal& j, FileWriter& writer) {
    using Outcome = InterruptedSave::Outcome;
    struct stat st {};
    if (::lstat(j.path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Outcome::kDiscarded : Outcome::kFailed;
    if (!StillTheJournalsFile(j, st))
        return Outcome::kDiscarded;
    const int fd = writer.OpenAt(AT_FDCWD, j.path.c_str(),
                                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0)
        return Outcome::kFailed;
    if (::fstat(fd, &st) != 0 || !StillTheJournalsFile(j, st)) {
        writer.Close(fd);
        return Outcome::kDiscarded;
    }
    const bool written = WriteInPlace(writer, fd, j.content);
    return writer.Close(fd) == 0 && written ? Outcome::kCompleted : Outcome::kFailed;
}

Replacement Failed(int error) {
    Replacement r;
    r.outcome = Replacement::Outcome::kFailed;
    r.error = error;
    return r;
}

Replacement WithOutcome(Replacement::Outcome outcome) {
    Replacement r;
    r.outcome = outcome;
    return r;
}

// The directory refused a new file: the content goes over the old one, open as existing.
Replacement ReplaceInPlace(const SaveTarget& target, int existing, const struct stat& old,
                           std::string_view content, const CurrentFile* expected,
                           FileWriter& writer) {
    // Nothing renames over a file written in place, so it is checked once more just before.
    if (expected && IdentityOf(old) != expected->identity) {
        writer.Close(existing);
        return WithOutcome(Replacement::Outcome::kChanged);
    }
    const bool written = WriteThroughJournal(writer, target, existing, old, content);
    const int error = errno;
    const bool closed = writer.Close(existing) == 0;
    if (!written || !closed)
        return Failed(written ? errno : error);
    // A replacement that landed meanwhile took the name: the content went to a file that is
    // no longer there, and the caller reads the new one and saves again.
    struct stat now {};
    if (::fstatat(target.dir.Get(), target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != old.st_dev || now.st_ino != old.st_ino)
        return WithOutcome(Replacement::Outcome::kChanged);
    Replacement r;
    r.outcome = Replacement::Outcome::kReplaced;
    r.written = IdentityOf(now);
    return r;
}

bool StillExpected(const SaveTarget& target, const CurrentFile& expected, ReadBound bound) {
    return SameFile(ReadAt(target.dir.Get(), target.name.c_str(), bound), expected);
}

} // namespace

std::string SaveTarget::AbsolutePath() const {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir.Get());
    char where[PATH_MAX];
    const ssize_t n = ::readlink(link, where, sizeof where - 1);
    if (n <= 0 || where[0] != '/')
        return {};
    where[n] = '\0';
    const std::string parent = where;
    if (parent.ends_with(" (deleted)"))
        return {};
    return (parent == "/" ? "" : parent) + "/" + name;
}

bool FindSaveTarget(const std::string& path, SaveTarget* target) {
    target->link_refused = false;
    UniqueFd dir(OpenDirectory(AT_FDCWD, DirectoryOf(path)));
    std::string name = BaseOf(path);
    if (!dir.IsOpen())
        return false;
    for (int hops = 0; hops < 40; ++hops) {
        if (name.empty() || name == "." || name == "..") {
            errno = EISDIR;
            return false;
        }
        // The link itself, opened, so that its owner and its text are read from one inode.
        const UniqueFd link(::openat(dir.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!link.IsOpen()) {
            if (errno != ENOENT)
                return false;
        } else if (::fstat(link.Get(), &st) != 0) {
            return false;
        }
        if (!link.IsOpen() || !S_ISLNK(st.st_mode)) {
            target->dir = std::move(dir);
            target->name = std::move(name);
            return true;
        }
        struct stat dir_st {};
        if (::fstat(dir.Get(), &dir_st) != 0)
            return false;
        if (!LinkMayBeFollowed(dir_st, st)) {
            target->link_refused = true;
            errno = EPERM;
            return false;
        }
        char text[PATH_MAX];
        const ssize_t n = ::readlinkat(link.Get(), "", text, sizeof text - 1);
        if (n <= 0)
            return false;
        text[n] = '\0';
        const std::string next = text;
        dir = UniqueFd(OpenDirectory(next[0] == '/' ? AT_FDCWD : dir.Get(), DirectoryOf(next)));
        name = BaseOf(next);
        if (!dir.IsOpen())
            return false;
    }
    errno = ELOOP;
    return false;
}

CurrentFile ReadSaveTarget(const SaveTarget& target, ReadBound bound) {
    return ReadAt(target.dir.Get(), target.name.c_str(), bound);
}

Replacement ReplaceSaveTarget(const SaveTarget& target, std::string_view content,
                              const CurrentFile* expected, ReadBound bound, FileWriter& writer) {
    using Outcome = Replacement::Outcome;
    const int dir = target.dir.Get();
    const char* name = target.name.c_str();

    // Opening the old file for writing is the test of whether we may change it at all; the
    // descriptor is kept for the in-place fallback. A link put there since it was found, a
    // FIFO without a reader, a directory or a device fails here or at the fstat below.
    struct stat old {};
    const int existing =
        writer.OpenAt(dir, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (existing < 0 && errno != ENOENT)
        return Failed(errno);
    if (existing >= 0 && (::fstat(existing, &old) != 0 || !S_ISREG(old.st_mode))) {
        writer.Close(existing);
        return Failed(EINVAL);
    }
    if (expected && ((expected->result == FileOpenResult::kOpened) != (existing >= 0) ||
                     (existing >= 0 && !SameInode(old, expected->identity)))) {
        if (existing >= 0)
            writer.Close(existing);
        return WithOutcome(Outcome::kChanged);
    }

    RemoveLeftovers(dir, &target.name, writer);

    std::string temp;
    const int fd = MakeTempFile(dir, target.name, writer, &temp);
    if (fd < 0) {
        const int error = errno;
        if (existing < 0)
            return Failed(error);
        if (error != EACCES && error != EPERM && error != EROFS) {
            writer.Close(existing);
            return Failed(error);
        }
        return ReplaceInPlace(target, existing, old, content, expected, writer);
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
    struct stat made {};
    ok = ok && ::fstat(fd, &made) == 0;
    ok = writer.Close(fd) == 0 && ok;
    const auto give_up = [&](Outcome outcome) {
        const int error = errno;
        writer.UnlinkAt(dir, temp.c_str());
        Replacement r = outcome == Outcome::kFailed ? Failed(error) : WithOutcome(outcome);
        errno = error;
        return r;
    };
    if (!ok)
        return give_up(Outcome::kFailed);

    const auto replaced = [&](Outcome outcome) {
        // Make the rename itself durable.
        SyncDirectory(dir, writer);
        Replacement r;
        r.outcome = outcome;
        r.written = IdentityOf(made);
        return r;
    };
    if (!expected) {
        if (writer.RenameAt(dir, temp.c_str(), name, 0) != 0)
            return give_up(Outcome::kFailed);
        return replaced(Outcome::kReplaced);
    }

    const unsigned flags = existing >= 0 ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (writer.RenameAt(dir, temp.c_str(), name, flags) != 0) {
        if (errno == ENOENT || errno == EEXIST)
            return give_up(Outcome::kChanged); // gone, or made, since the look
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return give_up(Outcome::kFailed);
        // A file system that cannot exchange (some network and FUSE ones): the check is made
        // as late as it can be, and only the moment between it and the rename is open.
        if (!StillExpected(target, *expected, bound))
            return give_up(Outcome::kChanged);
        if (writer.RenameAt(dir, temp.c_str(), name, 0) != 0)
            return give_up(Outcome::kFailed);
        return replaced(Outcome::kReplaced);
    }
    if (flags == RENAME_NOREPLACE)
        return replaced(Outcome::kReplaced);

    // The old file is under the temporary name now: what the content replaced.
    CurrentFile out = ReadAt(dir, temp.c_str(), bound);
    if (SameFile(out, *expected)) {
        writer.UnlinkAt(dir, temp.c_str());
        return replaced(Outcome::kReplaced);
    }
    if (out.result == FileOpenResult::kOpened && !out.failed &&
        !(out.too_large && bound.refuse_longer)) {
        // Another program's file, which the caller merges: its bytes are all it needs.
        writer.UnlinkAt(dir, temp.c_str());
        Replacement r = replaced(Outcome::kOtherOut);
        r.came_out = std::move(out);
        return r;
    }
    // What came out cannot be merged: it goes back, and the content with it.
    const int error = out.too_large                               ? EFBIG
                      : out.result == FileOpenResult::kNotRegular ? EINVAL
                                                                  : EIO;
    if (writer.RenameAt(dir, temp.c_str(), name, RENAME_EXCHANGE) == 0) {
        struct stat back {};
        if (::fstatat(dir, temp.c_str(), &back, AT_SYMLINK_NOFOLLOW) == 0 &&
            back.st_dev == made.st_dev && back.st_ino == made.st_ino)
            writer.UnlinkAt(dir, temp.c_str());
    }
    SyncDirectory(dir, writer);
    return Failed(error);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content, FileWriter& writer) {
    SaveTarget target;
    if (!FindSaveTarget(path, &target))
        return false;
    const Replacement r = ReplaceSaveTarget(target, content, nullptr, {}, writer);
    if (r.outcome == Replacement::Outcome::kReplaced)
        return true;
    errno = r.error;
    return false;
}

std::string SaveJournalDirectory() {
    return JournalDirectory(true);
}

std::vector<InterruptedSave> CompleteInterruptedSaves(FileWriter& writer) {
    std::vector<InterruptedSave> done;
    const std::string dir = JournalDirectory(false);
    if (dir.empty())
        return done;
    const UniqueFd dir_fd(OpenDirectory(AT_FDCWD, dir));
    if (!dir_fd.IsOpen())
        return done;
    bool removed = false;
    for (const std::string& entry : EntriesOf(dir_fd.Get())) {
        if (!entry.starts_with(kJournalPrefix))
            continue;
        const std::string file = dir + "/" + entry;
        // A journal its writer did not finish making: the file itself was not touched.
        if (const auto mark = entry.find(kJournalTempMark); mark != std::string::npos) {
            if (WriterIsGone(std::string_view(entry).substr(mark + sizeof kJournalTempMark - 1)) &&
                IsRegularFileAt(dir_fd.Get(), entry))
                removed = writer.UnlinkAt(AT_FDCWD, file.c_str()) == 0 || removed;
            continue;
        }
        Journal j;
        if (!ReadJournal(file, &j)) {
            // Not one of ours, or damaged: nothing can be completed from it.
            if (IsRegularFileAt(dir_fd.Get(), entry))
                removed = writer.UnlinkAt(AT_FDCWD, file.c_str()) == 0 || removed;
            done.push_back({file, InterruptedSave::Outcome::kDiscarded});
            continue;
        }
        if (!WriterIsGone(j.pid))
            continue;
        const InterruptedSave::Outcome outcome = Complete(j, writer);
        if (outcome != InterruptedSave::Outcome::kFailed)
            removed = writer.UnlinkAt(AT_FDCWD, file.c_str()) == 0 || removed;
        done.push_back({j.path, outcome});
    }
    if (removed)
        SyncDirectory(dir_fd.Get(), writer);
    return done;
}

PendingSave FinishInterruptedSave(const SaveTarget& target, FileWriter& writer) {
    PendingSave pending;
    const std::string dir = JournalDirectory(false);
    struct stat st {};
    if (dir.empty() ||
        ::fstatat(target.dir.Get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return pending;
    const std::string file = dir + "/" + JournalName(st);
    Journal j;
    if (!ReadJournal(file, &j) || j.path != target.AbsolutePath() || !StillTheJournalsFile(j, st))
        return pending;
    if (!WriterIsGone(j.pid)) {
        pending.state = PendingSave::State::kWaiting;
        return pending;
    }
    switch (Complete(j, writer)) {
    case InterruptedSave::Outcome::kCompleted:
        pending.state = PendingSave::State::kCompleted;
        pending.ours = j.pid == static_cast<unsigned long long>(::getpid());
        pending.content = std::move(j.content);
        break;
    case InterruptedSave::Outcome::kDiscarded:
        break;
    case InterruptedSave::Outcome::kFailed:
        pending.state = PendingSave::State::kWaiting;
        return pending;
    }
    writer.UnlinkAt(AT_FDCWD, file.c_str());
    SyncDirectory(dir, writer);
    return pending;
}

bool SaveWasInterrupted(const std::string& path) {
    const std::string dir = JournalDirectory(false);
    SaveTarget target;
    if (dir.empty() || !FindSaveTarget(path, &target))
        return false;
    const std::string absolute = target.AbsolutePath();
    struct stat st {};
    if (absolute.empty() ||
        ::fstatat(target.dir.Get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    Journal j;
    const std::string file = dir + "/" + JournalName(st);
    return ReadJournal(file, &j) && WriterIsGone(j.pid) && j.path == absolute &&
           StillTheJournalsFile(j, st);
}

int RemoveStaleTempFiles(const std::string& dir, FileWriter& writer) {
    const UniqueFd fd(OpenDirectory(AT_FDCWD, dir));
    return fd.IsOpen() ? RemoveLeftovers(fd.Get(), nullptr, writer) : 0;
}
