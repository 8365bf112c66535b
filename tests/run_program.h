#pragma once

// Runs one of the project's programs as a child process, without a shell: the arguments go
// to it exactly as given.

#include <string>
#include <vector>

struct ProgramResult {
    int status = -1; // the exit status; -1 when it could not start or did not exit normally
    std::string out; // what it wrote to standard output
    std::string err; // and to standard error
};

// Standard input is /dev/null.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args);
