#pragma once

// Saves killed at random moments (kill -9), for the tests of what start-up makes of them.

#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Each round, a child process runs save, which saves content a, then b, then a... until it
// is killed (it ends the child with _Exit(1) when a save fails); the child is killed after a
// random pause of up to 20 ms. Then recover does what start-up does, path must hold one whole
// content or the other, and check looks at what else the round left. The rounds stop at the
// first fault, the test's own checks' included.
class SaveKiller {
public:
    explicit SaveKiller(unsigned seed) : random_(seed) {
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<char>('A' + i % 7);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>('a' + i % 11);
    }

    // Two contents of different sizes, each byte telling where it came from.
    std::string a = std::string(300000, '\0'), b = std::string(450000, '\0');
    // QUILLANE_KILL_ROUNDS, or 200.
    const int rounds = RoundsAsked();
    // The kills that left path neither content, before recover ran.
    int torn_at_kill = 0;

    void Run(const std::string& path, const std::function<void()>& save,
             const std::function<void()>& recover, const std::function<void(int round)>& check) {
        for (int round = 0; round < rounds; ++round) {
            const pid_t saver = ::fork();
            ASSERT_GE(saver, 0);
            if (saver == 0) {
                save();
                std::_Exit(1);
            }
            ::usleep(static_cast<useconds_t>(random_() % 20000));
            ::kill(saver, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(saver, &status, 0), saver);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the saver failed a save in round " << round;
            const std::string before = ReadBytes(path);
            torn_at_kill += before != a && before != b;
            recover();
            const std::string after = ReadBytes(path);
            ASSERT_TRUE(after == a || after == b)
                << "round " << round << ": " << after.size() << " bytes, neither content";
            check(round);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

private:
    static int RoundsAsked() {
        const char* text = std::getenv("QUILLANE_KILL_ROUNDS");
        return text ? std::atoi(text) : 200;
    }

    std::minstd_rand random_;
};
