/*
 * Starts child processes with posix_spawn and reports how they ended. The two one-shot functions
 * share Run, which waits for the child and reads its standard error back from a scratch file; they
 * differ in the descriptor they hand over as standard output. RunningProgram returns at once and
 * keeps the process id, and its later calls check reaped_ first, because a reaped id may be given
 * to another process.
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
    // mkstemp writes the chosen name over the X's, so the path has to be a modifiable string.
    std::string path =
        (std::filesystem::temp_directory_path(error) / "quillane-run-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd >= 0)
        ::unlink(path.c_str());
    return fd;
}

// The child wrote through a duplicate of fd, which shares its file offset, so without the seek
// back to 0 reading would start where the output ended. A read error ends the loop like the end of
// the file and keeps what came before.
std::string ReadAll(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

// Runs program with out as its standard output (the standard error to a file of its own),
// SIGPIPE set to the default in the child when default_pipe_signal.
ProgramResult Run(const std::string& program, const std::vector<std::string>& args, int out,
                  bool default_pipe_signal) {
    ProgramResult result;
    const int err = ScratchFile();
    if (err < 0)
        return result;
    // The pointers borrow from program and args, which outlive the spawn call; the list must end
    // in a null.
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
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so if the caller ignores SIGPIPE the child
    // would too without this reset. The set takes effect only with the flag.
    if (default_pipe_signal) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int raw = 0;
        // An exit with 3 gives status 3 and signal 0; a death by SIGPIPE leaves status at -1 and
        // sets signal.
        if (::waitpid(pid, &raw, 0) == pid) {
            if (WIFEXITED(raw))
                result.status = WEXITSTATUS(raw);
            else if (WIFSIGNALED(raw))
                result.signal = WTERMSIG(raw);
        }
        result.err = ReadAll(err);
    }
    ::close(err);
    return result;
}

} // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    // A file, unlike a pipe, takes the output with nobody reading, so the child cannot block on a
    // full pipe while Run waits for it.
    const int out = ScratchFile();
    if (out < 0)
        return {};
    ProgramResult result = Run(program, args, out, false);
    result.out = ReadAll(out);
    ::close(out);
    return result;
}

ProgramResult RunProgramIntoClosedPipe(const std::string& program,
                                       const std::vector<std::string>& args) {
    int ends[2];
    // Close-on-exec keeps the child from inheriting both ends; the copy made as its standard
    // output does not carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    ::close(ends[0]);
    ProgramResult result = Run(program, args, ends[1], true);
    ::close(ends[1]);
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
    for (char** entry = environ; *entry; ++entry) {
        // An inherited entry is dropped when env sets the same name. For TZ, an entry TZ=UTC
        // matches because the character at index 2 is '=', while TZX=1 does not. The size test
        // keeps that index in range.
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
    // The change of folder happens in the child; the caller's own stays as it was.
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
    // SIGKILL cannot be caught or ignored, so the wait ends, and reaping leaves no zombie behind.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
}

void RunningProgram::Reaped(int raw) {
    reaped_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A child that never started counts as ended, so a polling loop stops. While the child runs,
// waitpid returns 0 and reaped_ stays false.
bool RunningProgram::Ended() {
    if (pid_ <= 0 || reaped_)
        return true;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_)
        Reaped(raw);
    return reaped_;
}

void RunningProgram::Signal(int signal) {
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, signal);
}

// A child can be reaped once only, so later calls return the stored status.
int RunningProgram::Wait() {
    if (pid_ > 0 && !reaped_) {
        int raw = 0;
        if (::waitpid(pid_, &raw, 0) == pid_)
            Reaped(raw);
    }
    return status_;
}
