// The program itself, started as a user starts it: its sounds come from the sound module it
// loads at the first sound.

#include "run_program.h"
#include "services/recorded_sound.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTest>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(ProgramSound, TheStartUpSoundIsHeardThroughTheModuleLoadedForIt) {
    TempDir dir;
    const Tone tone{9000, 100, kSoundRate / 10};
    WriteTone(dir.File("chime.wav"), tone);
    WriteBytes(dir.File("quillane.ini"), "sortby=1\r\nsoundfile=chime.wav\r\nsoundenabled=1\r\n");
    const fs::path runtime = dir.path() / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string recording = dir.File("played.raw");
    RunningProgram program(QUILLANE_EXE, {}, dir.path().string(),
                           {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=disk",
                            "SDL_DISKAUDIOFILE=" + recording,
                            "XDG_RUNTIME_DIR=" + runtime.string()});
    ASSERT_TRUE(program.Started());
    long heard = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            heard = fs::exists(recording)
                        ? LoudFrames(RecordedLeft(recording), tone.amplitude - 1).frames
                        : 0;
            return heard >= tone.frames || program.Ended();
        },
        10000));
    EXPECT_FALSE(program.Ended()) << "status " << program.status();
    EXPECT_EQ(heard, tone.frames);
    program.Signal(SIGTERM);
    program.Wait();
}

// Without a sound that can play (by default the name is empty), the program starts and ends
// without loading the sound module and the media libraries that come with it.
TEST(ProgramSound, AStartWithNoSoundToPlayLoadsNoModule) {
    TempDir dir;
    const fs::path runtime = dir.path() / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string log = dir.File("loader");
    RunningProgram program(QUILLANE_EXE, {}, dir.path().string(),
                           {"QT_QPA_PLATFORM=offscreen", "QUILLANE_QUIT_WHEN_SHOWN=1",
                            "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtime.string(),
                            "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 0);
    std::string loaded;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("loader", 0) == 0)
            loaded += ReadBytes(entry.path().string());
    ASSERT_NE(loaded.find("libQt6Widgets"), std::string::npos); // the log is there
    EXPECT_EQ(loaded.find("libquillane-sound"), std::string::npos);
    EXPECT_EQ(loaded.find("libSDL2"), std::string::npos);
}
