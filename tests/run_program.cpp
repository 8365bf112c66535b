/*
 * Starts programs for the tests with posix_spawn, with stdin reading from /dev/null. RunProgram
 * waits for the end and returns the exit status with both outputs; RunningProgram leaves the child
 * running so that a test can poll, signal or await it. In the class, pid_ and reaped_ carry the
 * state: a child is waited for successfully just once, and its status is kept from then on.
 */
#include "run_program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A file for the child's output, already unlinked: only the two descriptors name it.
int ScratchFile() {
    std::error_code error;
    std::string path =
        (std::filesystem::temp_directory_path(error) / "quillane-run-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd >= 0)
        ::unlink(path.c_str());
    return fd;
}

std::string ReadAll(int fd) {
    // The child wrote through duplicates of this descriptor, which share its file position, so it
    // now stands at the end of the output and has to go back to the start.
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

} // namespace

// Output goes to files, not pipes, so a child that prints a lot cannot block on a full pipe while
// this process waits for it to end.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    ProgramResult result;
    const int out = ScratchFile();
    const int err = ScratchFile();
    if (out < 0 || err < 0) {
        if (out >= 0)
            ::close(out);
        if (err >= 0)
            ::close(err);
        return result;
    }
    // These are pointers into the caller's strings, not copies, and the list has to end with a
    // null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int raw = 0;
        // A child ended by a signal has no exit code, so status keeps its initial value, though
        // the output is still collected.
        if (::waitpid(pid, &raw, 0) == pid && WIFEXITED(raw))
            result.status = WEXITSTATUS(raw);
        result.out = ReadAll(out);
        result.err = ReadAll(err);
    }
    ::close(out);
    ::close(err);
    return result;
}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    // The given entries replace inherited ones of the same name; the rest are passed on. The '='
    // has to follow right after the name, so "HOME=/x" replaces HOME but not HOMEDIR.
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view name(*entry, std::strcspn(*entry, "="));
        bool replaced = false;
        for (const std::string& mine : env)
            replaced = replaced || (mine.size() > name.size() && mine[name.size()] == '=' &&
                                    mine.compare(0, name.size(), name) == 0);
        if (!replaced)
            envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    // If the start fails pid_ is not set, and the methods below treat a pid_ that is not positive
    // as no child at all.
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        // Killing is not enough: until it is waited for, the dead child stays in the process
        // table.
        Wait();
    }
}

void RunningProgram::Reaped(int raw) {
    reaped_ = true;
    // An exit with 3 gives 3, and death by a signal gives -1.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool RunningProgram::Ended() {
    if (pid_ <= 0 || reaped_)
        return true;
    int raw = 0;
    // With WNOHANG the call returns 0 at once while the child still runs, so reaped_ stays false.
    if (::waitpid(pid_, &raw, WNOHANG) == pid_)
        Reaped(raw);
    return reaped_;
}

void RunningProgram::Signal(int signal) {
    // Once the child has been reaped the system may give its number to another process, which
    // would then get the signal.
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, signal);
}

// Later calls do not wait again but return the stored status.
int RunningProgram::Wait() {
    if (pid_ > 0 && !reaped_) {
        int raw = 0;
        if (::waitpid(pid_, &raw, 0) == pid_)
            Reaped(raw);
    }
    return status_;
}
