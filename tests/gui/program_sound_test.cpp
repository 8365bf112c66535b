// The program itself, started as a user starts it: its sounds are played by the player
// process it starts at the first sound.

#include "run_program.h"
#include "services/recorded_sound.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTest>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(ProgramSound, TheStartUpSoundIsHeardThroughThePlayerStartedForIt) {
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
    // The media libraries are the player's: the window's process has none of them.
    const std::string maps = ReadBytes("/proc/" + std::to_string(program.pid()) + "/maps");
    EXPECT_NE(maps.find("libQt6Widgets"), std::string::npos);
    EXPECT_EQ(maps.find("libSDL2"), std::string::npos);
    program.Signal(SIGTERM);
    program.Wait();
}

// A start-up sound on which the decoder crashes (a format chunk of 0 channels) or stalls
// (30 MB of junk after the audio) costs only the player: the window stays up, and answers.
TEST(ProgramSound, AStartUpSoundThatCrashesOrStallsTheDecoderIsNotHeardAndTheWindowStays) {
    std::string no_channels = WavBytes(ToneFrames({9000, 100, kSoundRate / 10}));
    no_channels[22] = 0;
    TempDir work;
    WriteTone(work.File("tone.wav"), {9000, 100, kSoundRate / 10});
    const ProgramResult made =
        RunProgram("/usr/bin/oggenc", {"-Q", "-o", work.File("tone.oga"), work.File("tone.wav")});
    ASSERT_EQ(made.status, 0) << "oggenc (scripts/install-deps.sh test installs it) " << made.err;
    std::string junk = ReadBytes(work.File("tone.oga"));
    std::mt19937 random(5);
    while (junk.size() < (30u << 20))
        junk.push_back(static_cast<char>(random() % 200 + 32)); // never "OggS"
    for (const std::string& bytes : {no_channels, junk}) {
        TempDir dir;
        WriteBytes(dir.File("chime.wav"), bytes);
        WriteBytes(dir.File("quillane.ini"),
                   "sortby=1\r\nsoundfile=chime.wav\r\nsoundenabled=1\r\n");
        const fs::path runtime = dir.path() / "run";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        RunningProgram program(QUILLANE_EXE, {}, dir.path().string(),
                               {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=disk",
                                "SDL_DISKAUDIOFILE=" + dir.File("played.raw"),
                                "XDG_RUNTIME_DIR=" + runtime.string()});
        ASSERT_TRUE(program.Started());
        // The sound is due 0.4 s after the start.
        QTest::qWait(1500);
        EXPECT_FALSE(program.Ended()) << "status " << program.status();
        // A second start in the directory is answered by the window: it is not frozen.
        RunningProgram second(QUILLANE_EXE, {}, dir.path().string(),
                              {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string()});
        EXPECT_EQ(second.Wait(), 0);
        EXPECT_FALSE(program.Ended()) << "status " << program.status();
        program.Signal(SIGTERM);
        program.Wait();
        const std::string played =
            fs::exists(dir.File("played.raw")) ? ReadBytes(dir.File("played.raw")) : "";
        EXPECT_EQ(played.find_first_not_of('\0'), std::string::npos);
    }
}

// Without a sound that can play (by default the name is empty), the program starts and ends
// without starting the player, and loads no media library.
TEST(ProgramSound, AStartWithNoSoundToPlayStartsNoPlayer) {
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
    EXPECT_EQ(loaded.find("quillane-player"), std::string::npos);
    EXPECT_EQ(loaded.find("libSDL2"), std::string::npos);
}
