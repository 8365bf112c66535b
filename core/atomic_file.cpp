#include "core/atomic_file.h"

#include "core/regular_file.h"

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

// The resolved target as a path that names it from any working directory; empty when its
// directory cannot be named.
std::string AbsoluteTarget(const std::string& path) {
    const std::string target = ResolveTarget(path);
    char dir[PATH_MAX];
    if (!::realpath(DirectoryOf(target).c_str(), dir))
        return {};
    const std::string parent = dir;
    return (parent == "/" ? "" : parent) + "/" + BaseOf(target);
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

std::vector<std::string> EntriesOf(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(listing))
            names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    return names;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes the leftovers in dir: those made for name, or all of them for null.
int RemoveLeftovers(const std::string& dir, const std::string* name, FileWriter& writer) {
    int removed = 0;
    for (const std::string& entry : EntriesOf(dir)) {
        const auto made_for = LeftoverFor(entry);
        if (!made_for || (name && *made_for != *name))
            continue;
        const std::string leftover = dir + "/" + entry;
        if (IsRegularFile(leftover) && writer.Unlink(leftover.c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool SyncDirectory(const std::string& dir, FileWriter& writer) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = writer.Fsync(fd) == 0;
    ::close(fd);
    return synced;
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

// The user's journal directory, made (with its missing parents, 0700) when make is true.
std::string JournalDirectory(bool make) {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.local/state";
    else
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
    const int fd =
        writer.Open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(writer, fd, JournalHeader(j)) && WriteAll(writer, fd, content) &&
              writer.Fsync(fd) == 0;
    ok = writer.Close(fd) == 0 && ok;
    ok = ok && writer.Rename(temp.c_str(), journal.c_str()) == 0;
    if (!ok) {
        writer.Unlink(temp.c_str());
        return false;
    }
    return SyncDirectory(dir, writer);
}

// The directory refused a new file: the old one, open as fd, is overwritten, after its new
// content has been made durable in the journal.
bool WriteThroughJournal(FileWriter& writer, const std::string& target, int fd,
                         const struct stat& old, std::string_view content) {
    const std::string dir = JournalDirectory(true);
    Journal j;
    j.path = AbsoluteTarget(target);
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
    // A failure from here on keeps the journal: the next start completes the write.
    if (!WriteInPlace(writer, fd, content))
        return false;
    writer.Unlink(journal.c_str());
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
    const int fd =
        writer.Open(j.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0)
        return Outcome::kFailed;
    if (::fstat(fd, &st) != 0 || !StillTheJournalsFile(j, st)) {
        writer.Close(fd);
        return Outcome::kDiscarded;
    }
    const bool written = WriteInPlace(writer, fd, j.content);
    return writer.Close(fd) == 0 && written ? Outcome::kCompleted : Outcome::kFailed;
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

    const std::string name = BaseOf(target);
    RemoveLeftovers(DirectoryOf(target), &name, writer);

    std::string temp;
    const int fd = MakeTempFile(target, writer, &temp);
    if (fd < 0) {
        const int error = errno;
        if (existing < 0)
            return false;
        const bool in_place = (error == EACCES || error == EPERM || error == EROFS) &&
                              WriteThroughJournal(writer, target, existing, old, content);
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
    SyncDirectory(DirectoryOf(target), writer);
    return true;
}

std::string SaveJournalDirectory() {
    return JournalDirectory(true);
}

std::vector<InterruptedSave> CompleteInterruptedSaves(FileWriter& writer) {
    std::vector<InterruptedSave> done;
    const std::string dir = JournalDirectory(false);
    if (dir.empty())
        return done;
    bool removed = false;
    for (const std::string& entry : EntriesOf(dir)) {
        if (!entry.starts_with(kJournalPrefix))
            continue;
        const std::string file = dir + "/" + entry;
        // A journal its writer did not finish making: the file itself was not touched.
        if (const auto mark = entry.find(kJournalTempMark); mark != std::string::npos) {
            if (WriterIsGone(std::string_view(entry).substr(mark + sizeof kJournalTempMark - 1)) &&
                IsRegularFile(file))
                removed = writer.Unlink(file.c_str()) == 0 || removed;
            continue;
        }
        Journal j;
        if (!ReadJournal(file, &j)) {
            // Not one of ours, or damaged: nothing can be completed from it.
            if (IsRegularFile(file))
                removed = writer.Unlink(file.c_str()) == 0 || removed;
            done.push_back({file, InterruptedSave::Outcome::kDiscarded});
            continue;
        }
        if (!WriterIsGone(j.pid))
            continue;
        const InterruptedSave::Outcome outcome = Complete(j, writer);
        if (outcome != InterruptedSave::Outcome::kFailed)
            removed = writer.Unlink(file.c_str()) == 0 || removed;
        done.push_back({j.path, outcome});
    }
    if (removed)
        SyncDirectory(dir, writer);
    return done;
}

bool SaveWasInterrupted(const std::string& path) {
    const std::string dir = JournalDirectory(false);
    const std::string target = AbsoluteTarget(path);
    struct stat st {};
    if (dir.empty() || target.empty() || ::lstat(target.c_str(), &st) != 0)
        return false;
    Journal j;
    const std::string file = dir + "/" + JournalName(st);
    return ReadJournal(file, &j) && WriterIsGone(j.pid) && j.path == target &&
           StillTheJournalsFile(j, st);
}

int RemoveStaleTempFiles(const std::string& dir, FileWriter& writer) {
    return RemoveLeftovers(dir, nullptr, writer);
}
