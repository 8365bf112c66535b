// Usage: time_to_shown RUNS -- PROGRAM [ARG...] [-- PROGRAM [ARG...]]...
//
// Times programs from their start to their window shown, and to their exit, side by side:
// each round starts every program once, in turn, so that a drift in the machine's load
// reaches them alike. Each runs with QUILLANE_QUIT_WHEN_SHOWN set, so that it ends its loop
// at the loop's first turn after its window is shown (the program and bench/bare_qt do), and
// with bench/quit_shim preloaded, which says so on a pipe when the program asks its loop to end:
// that moment is its window shown. What it does after that (tearing down, the kernel releasing
// what it held) is its exit. Three rounds go first untimed. Prints each program's median and
// quartiles in ms, and then, for each program but the last, the median and quartiles of its
// time to shown over the last one's in the same round: a drift in the machine's speed that
// moves both medians alike leaves these ratios alone.

#include "own_dirs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double shown_ms = -1, exit_ms = -1;
};

// One start of argv; shown_ms stays -1 when the program never asked to quit.
Timing RunOnce(const std::vector<char*>& argv) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        const std::string fd = std::to_string(pipe_fds[1]);
        ::setenv("TIME_TO_SHOWN_FD", fd.c_str(), 1);
        ::setenv("QUILLANE_QUIT_WHEN_SHOWN", "1", 1);
        ::setenv("LD_PRELOAD", QUILLANE_QUIT_SHIM, 1);
        ::execv(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    Timing timing;
    char buffer[16];
    ssize_t got;
    do
        got = ::read(pipe_fds[0], buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    if (got > 0)
        timing.shown_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    timing.exit_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
        std::exit(2);
    }
    return timing;
}

struct Spread {
    double low, median, high;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[static_cast<std::size_t>(q * (values.size() - 1))];
    };
    return {at(0.25), at(0.5), at(0.75)};
}

} // namespace

int main(int argc, char** argv) {
    UseOwnDirs();
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fputs("usage: time_to_shown RUNS -- PROGRAM [ARG...] [-- PROGRAM [ARG...]]...\n",
                   stderr);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<std::vector<char*>> programs;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            programs.emplace_back();
        else
            programs.back().push_back(argv[i]);
    }
    for (auto& program : programs) {
        if (program.empty()) {
            std::fputs("time_to_shown: an empty program\n", stderr);
            return 2;
        }
        program.push_back(nullptr);
    }
    std::vector<std::vector<double>> shown(programs.size()), ended(programs.size());
    for (int round = -3; round < runs; ++round)
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Timing timing = RunOnce(programs[p]);
            if (timing.shown_ms < 0) {
                std::fprintf(stderr, "%s never asked to quit\n", programs[p][0]);
                return 2;
            }
            if (round >= 0) {
                shown[p].push_back(timing.shown_ms);
                ended[p].push_back(timing.exit_ms);
            }
        }
    std::vector<std::string> names;
    for (const auto& program : programs) {
        const char* slash = std::strrchr(program[0], '/');
        std::string name = slash ? slash + 1 : program[0];
        for (char* const* arg = program.data() + 1; *arg; ++arg)
            name += std::string(" ") + *arg;
        names.push_back(name);
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const Spread s = SpreadOf(shown[p]), e = SpreadOf(ended[p]);
        std::printf("%-20s shown %6.2f ms (%.2f-%.2f)   exit %6.2f ms (%.2f-%.2f)\n",
                    names[p].c_str(), s.median, s.low, s.high, e.median, e.low, e.high);
    }
    const std::size_t last = programs.size() - 1;
    for (std::size_t p = 0; p < last; ++p) {
        std::vector<double> ratios;
        for (std::size_t round = 0; round < shown[p].size(); ++round)
            ratios.push_back(shown[p][round] / shown[last][round]);
        const Spread r = SpreadOf(ratios);
        std::printf("%-20s per round %.3fx (%.3f-%.3f) of %s\n", names[p].c_str(), r.median, r.low,
                    r.high, names[last].c_str());
    }
    return 0;
}
