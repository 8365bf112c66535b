#pragma once

// Runs one of the project's programs as a child process, without a shell: the arguments go
// to it exactly as given.

#include <string>
#include <vector>

struct ProgramResult {
    int status = -1; // the exit status; -1 when it could not start or did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string out; // what it wrote to standard output
    std::string err; // and to standard error
};

// Standard input is /dev/null.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// The same with standard output a pipe whose reader has gone before the start (as after
// `| head -1` has ended), and SIGPIPE as the default ends a process, whatever the caller
// does with it: every write to standard output fails. out stays empty.
ProgramResult RunProgramIntoClosedPipe(const std::string& program,
                                       const std::vector<std::string>& args);

// A child left running while the caller goes on (to serve its requests, say); standard
// input is /dev/null, its output goes where the caller's does. Killed (SIGKILL) and reaped
// at the end if it is still running.
class RunningProgram {
public:
    // cwd: the child's working directory ("" for the caller's); env: NAME=value entries added
    // to the caller's environment.
    RunningProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd = "", const std::vector<std::string>& env = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // Without waiting: true once the child has ended (and then status() is set).
    bool Ended();
    // The exit status; -1 while running, when it could not start or when a signal ended it.
    int status() const { return status_; }
    void Signal(int signal);
    // Waits for the end and returns status().
    int Wait();

private:
    int pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    void Reaped(int raw);
};
