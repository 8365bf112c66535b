// What the real program does at its start with what killed saves left behind.

#include "events/events.h"
#include "run_program.h"
#include "services/single_instance.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

std::string EventsFileBytes(const TempDir& scratch, int count, std::string_view name) {
    Events list;
    for (int i = 0; i < count; ++i)
        list.Add(MakeEvent(R::kYearly, 1 + i % 28, 1 + i % 12, 1960, 14, name, "Birthday"));
    const std::string file = scratch.File("events-" + std::to_string(count) + ".dat");
    EventsFile events(file.c_str());
    EXPECT_EQ(events.WriteFile(&list), 1);
    return ReadBytes(file);
}

// The first copy in a directory completes a save cut short before it reads the file, and
// removes the temporary files of dead saves there, and only those.
TEST(StartupRecovery, TheFirstCopyCompletesInterruptedSavesAndClearsDeadTemporaryFiles) {
    TempDir dir, scratch;
    const fs::path data = dir.path() / "data", state = dir.path() / "state",
                   runtime = dir.path() / "run";
    fs::create_directory(data);
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ScopedEnv env("XDG_STATE_HOME", state.c_str());
    const std::string events = (data / "events.dat").string();
    const std::string old_bytes = EventsFileBytes(scratch, 40, "Anna"),
                      new_bytes = EventsFileBytes(scratch, 60, "Bert");
    WriteBytes(events, old_bytes);
    ASSERT_TRUE(KillInPlaceSaveHalfWay(events, new_bytes));
    const std::string torn = ReadBytes(events);
    ASSERT_TRUE(torn != old_bytes && torn != new_bytes);

    const pid_t dead = ::fork();
    if (dead == 0)
        std::_Exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    // Of a file no start saves, so only the start-up sweep removes it.
    const std::string stale = ".other.dat.quillane-" + std::to_string(dead) + "-k3j4h5";
    const std::string live = ".events.dat.quillane-" + std::to_string(::getpid()) + "-k3j4h5";
    WriteBytes((data / stale).string(), "half");
    WriteBytes((data / live).string(), "in progress");

    RunningProgram program(QUILLANE_EXE, {}, data.string(),
                           {"QT_QPA_PLATFORM=offscreen", "QUILLANE_QUIT_WHEN_SHOWN=1",
                            "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtime.string()});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_TRUE(ReadBytes(events) == new_bytes);
    EXPECT_TRUE(fs::is_empty(state / "quillane"));
    EXPECT_FALSE(fs::exists(data / stale));
    EXPECT_EQ(ReadBytes((data / live).string()), "in progress");
}

// While a living copy holds the directory, a second start there hands over and removes none
// of the temporary files, a dead writer's included.
TEST(StartupRecovery, AStartHandedOverToALivingCopyLeavesTheTemporaryFiles) {
    TempDir dir;
    const fs::path data = dir.path() / "data", runtime = dir.path() / "run";
    fs::create_directory(data);
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.c_str());
    ScopedEnv state_env("XDG_STATE_HOME", (dir.path() / "state").c_str());
    SingleInstance holder(QString::fromStdString(data.string()));
    ASSERT_EQ(holder.ClaimDirectory(), SingleInstance::Claim::kFirst);
    int raised = 0;
    ASSERT_TRUE(holder.Listen([&] { ++raised; }));

    const pid_t dead = ::fork();
    if (dead == 0)
        std::_Exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string stale = ".other.dat.quillane-" + std::to_string(dead) + "-k3j4h5";
    WriteBytes((data / stale).string(), "half");

    RunningProgram program(QUILLANE_EXE, {}, data.string(),
                           {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(program.Started());
    const QDeadlineTimer deadline(10000);
    while (!program.Ended() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(program.Ended());
    EXPECT_EQ(program.status(), 0);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(ReadBytes((data / stale).string()), "half");
}

} // namespace
