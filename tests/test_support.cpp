/*
 * Gives tests scoped changes to the process, child processes that write or die in chosen ways, and
 * small file and event helpers. The scoped objects save the old state when built and put it back
 * when destroyed; working directory and environment belong to the whole process, so objects that
 * change the same thing must end in reverse order. OwnXdgDirs combines a temporary directory with
 * one scoped variable for each folder in it. The helpers that need another process fork, do the
 * work in the child and report to the parent only through how the child ended.
 */
#include "test_support.h"

#include "core/atomic_file.h"
#include "core/crt.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable string and is
    // copied to path_ only afterwards.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all does not throw for a file it cannot remove; an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

OwnXdgDirs::OwnXdgDirs() {
    const struct {
        const char* variable;
        const char* name;
    } dirs[] = {{"XDG_CONFIG_HOME", "config"},
                {"XDG_STATE_HOME", "state"},
                {"XDG_DATA_HOME", "data"},
                {"XDG_CACHE_HOME", "cache"},
                {"HOME", "home"}};
    // env_ is declared after root_ in the class, so the variables get their old values back before
    // the directories they name are removed.
    for (const auto& dir : dirs) {
        const std::string path = root_.File(dir.name);
        std::filesystem::create_directory(path);
        env_.push_back(std::make_unique<ScopedEnv>(dir.variable, path.c_str()));
    }
}

// old_ is read in the initialiser list, before the body changes the directory.
WorkingDir::WorkingDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

WorkingDir::~WorkingDir() {
    std::filesystem::current_path(old_);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The value is copied because setenv may invalidate the pointer from getenv. An empty optional
    // means the variable was not set, which the destructor keeps apart from set to an empty
    // string.
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// Sets the soft and the hard limit together, so an ordinary process cannot raise it again: call
// this only in a child that is about to end.
void LimitFileSize(long bytes) {
    // SIGXFSZ is left as it is: whether a write past the limit ends the process is the
    // program's own choice (IgnoreFileSizeSignal).
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

bool KillInPlaceSaveHalfWay(const std::string& path, std::string_view content) {
    // Refuses new files in path's directory; dies in the middle of writing path itself.
    class DyingWriter : public FileWriter {
    public:
        // dir_ is computed from the member path_, as the parameter has been moved from by then;
        // path_ must therefore stay declared before dir_.
        explicit DyingWriter(std::string path)
            : path_(std::move(path)), dir_(std::filesystem::path(path_).parent_path()) {}
        int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
            const std::string path = PathAt(dir, name);
            // Refusing new files beside path leaves the save only the way of writing path in
            // place. Files made in other directories, such as the journal, still go through.
            if ((flags & O_CREAT) && std::filesystem::path(path).parent_path() == dir_) {
                errno = EACCES;
                return -1;
            }
            const int fd = FileWriter::OpenAt(dir, name, flags, mode);
            // Paths are compared as text, so the caller must give an absolute path spelled as
            // PathAt returns it.
            if (path == path_)
                fd_ = fd;
            return fd;
        }
        ssize_t Write(int fd, const void* data, std::size_t size) override {
            // Only the write to path itself is cut: of 101 bytes 50 get out. SIGKILL cannot be
            // caught, so no cleanup runs and the journal stays.
            if (fd != fd_)
                return FileWriter::Write(fd, data, size);
            (void)FileWriter::Write(fd, data, size / 2);
            ::kill(::getpid(), SIGKILL);
            return -1;
        }

    private:
        std::string path_;
        std::filesystem::path dir_;
        int fd_ = -1;
    };
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    // Status 1 is reached only if the save came back without writing path; the parent then sees a
    // normal exit and returns false.
    if (child == 0) {
        DyingWriter writer(path);
        ReplaceFileAtomically(path, content, writer);
        std::_Exit(1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

std::string PathAt(int dir, const char* name) {
    // An absolute name ignores dir, as openat does. If the directory cannot be found, base stays
    // empty and the name comes back as given.
    if (name[0] == '/')
        return name;
    std::error_code error;
    const std::filesystem::path base =
        dir == AT_FDCWD
            ? std::filesystem::current_path(error)
            : std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(dir), error);
    return (base / name).string();
}

std::string ReadBytes(const std::string& path) {
    // A missing file reads as an empty string, so a test that must tell the two apart has to check
    // that the file exists.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::unique_ptr<Event> MakeEvent(Event::Recurrence kind, unsigned day, unsigned month,
                                 unsigned year, int notice_days, std::string_view name,
                                 std::string_view type) {
    auto e = std::make_unique<Event>();
    e->Day = static_cast<std::uint16_t>(day);
    e->Month = static_cast<std::uint16_t>(month);
    e->Year = static_cast<std::uint16_t>(year);
    // Year 0 stands for a year left blank and sets the flag too. Exactly one of the three
    // recurrence flags below is true for each named kind.
    e->year_blank = year == 0 ? 1 : 0;
    e->days = static_cast<std::int16_t>(notice_days);
    CopyText(e->name, name);
    CopyText(e->type, type);
    e->once = kind == Event::Recurrence::kOnce;
    e->monthly = kind == Event::Recurrence::kMonthly;
    e->yearly = kind == Event::Recurrence::kYearly;
    return e;
}

bool WriteByOtherProcess(const std::string& path, std::string_view content, bool in_place) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The temporary name is in the same directory, so the rename stays on one file system and
        // swaps the file in one step. Writing in place keeps the same inode instead.
        const std::string target = in_place ? path : path + ".sync-tmp";
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, content.data(), content.size()) ==
                                 static_cast<ssize_t>(content.size());
        // close comes before ok in the condition, so the descriptor is closed even after a short
        // or failed write.
        ok = fd >= 0 && ::close(fd) == 0 && ok;
        if (ok && !in_place)
            ok = ::rename(target.c_str(), path.c_str()) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // A signal may interrupt the wait, so it is retried on EINTR; any other error counts as
    // failure.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
