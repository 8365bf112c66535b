// The sound call, heard through SDL's disk audio driver: what the device played is read back
// from the file the driver wrote.

#include "core/sound_file.h"
#include "run_program.h"
#include "services/recorded_sound.h"
#include "services/sound/sound.h"
#include "special_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kAsync = SND_ASYNC | SND_NODEFAULT;

void Pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

class SoundTest : public testing::Test {
protected:
    void SetUp() override { RecordSoundTo(recording); }
    void TearDown() override {
        CloseSoundDevice();
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }
    TempDir dir;
    WorkingDir cwd{dir.path()};
    // Outside the working directory, so that no test's file names meet it.
    TempDir out;
    const std::string recording = out.File("played.raw");
};

TEST_F(SoundTest, AWavFileIsPlayedOnceWholeAndInTheBackground) {
    const Tone tone{12000, 100, kSoundRate / 4};
    WriteTone("tone.wav", tone); // relative: from the working directory

    ASSERT_TRUE(sndPlaySound("tone.wav", kAsync));
    Pause(0.25 + 0.5);
    const std::vector<std::int16_t> left = RecordedLeft(recording);
    // Exactly as written, once: the device's format is the file's, at full volume.
    const Loudness played = LoudFrames(left, 12000, 12001);
    EXPECT_EQ(played.frames, tone.frames);
    EXPECT_EQ(played.last - played.first + 1, tone.frames);
    EXPECT_EQ(LoudFrames(left, 1).frames, tone.frames);
}

TEST_F(SoundTest, WithoutAsyncTheCallReturnsWhenTheSoundHasEnded) {
    const Tone tone{9000, 40, kSoundRate / 5};
    WriteTone("tone.wav", tone);
    ASSERT_TRUE(sndPlaySound("tone.wav", SND_SYNC | SND_NODEFAULT));
    // Closed at once: what the recording holds was played before the call returned.
    const Loudness played = LoudFrames(RecordedLeft(recording), 4500);
    EXPECT_GE(played.frames, tone.frames - 2048);
    EXPECT_LE(played.frames, tone.frames);
}

// Encoded from a WAV by the encoders the test dependencies install.
struct Encoder {
    const char* format;
    const char* program;
    std::vector<std::string> args; // then the input and output names
};

TEST_F(SoundTest, OggVorbisFlacAndMp3ArePlayed) {
    const Tone tone{10000, 200, kSoundRate / 2};
    WriteTone("tone.wav", tone);
    const Encoder encoders[] = {
        {"flac", "/usr/bin/flac", {"-s", "-o", "tone.flac", "tone.wav"}},
        {"oga", "/usr/bin/oggenc", {"-Q", "-o", "tone.oga", "tone.wav"}},
        {"mp3", "/usr/bin/lame", {"--quiet", "tone.wav", "tone.mp3"}},
    };
    for (const Encoder& e : encoders) {
        SCOPED_TRACE(e.format);
        const ProgramResult made = RunProgram(e.program, e.args);
        ASSERT_EQ(made.status, 0) << e.program << " (scripts/install-deps.sh test installs it) "
                                  << made.err;
        const std::string name = std::string("tone.") + e.format;
        const std::string heard = out.File(std::string("played-") + e.format + ".raw");
        RecordSoundTo(heard);
        ASSERT_TRUE(sndPlaySound(name.c_str(), kAsync));
        Pause(0.5 + 0.5);
        const std::vector<std::int16_t> left = RecordedLeft(heard);
        // Lossy coders round the square's edges: most of it is still loud, and nothing of it
        // is played twice.
        const Loudness played = LoudFrames(left, 5000);
        EXPECT_GE(played.frames, tone.frames * 8 / 10);
        EXPECT_LE(played.frames, tone.frames);
        EXPECT_LE(played.last - played.first, tone.frames + 2 * 1152);
    }
}

TEST_F(SoundTest, WhatCannotBePlayedIsRefusedAndNothingIsHeard) {
    std::mt19937 random(7);
    std::string garbage(8192, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    const std::string wav = WavBytes(ToneFrames({8000, 100, 4410}));
    WriteBytes("empty.wav", "");
    WriteBytes("garbage.wav", garbage);
    WriteBytes("text.wav", "soundfile=chimes.wav\r\n");
    WriteBytes("bad-header.wav", wav.substr(0, 12) + garbage.substr(0, 400));
    WriteBytes("bad.oga", "OggS" + garbage.substr(0, 2000));
    WriteBytes("bad.flac", "fLaC" + garbage.substr(0, 2000));
    WriteBytes("bad.mp3", "ID3" + std::string(7, '\0') + std::string(3000, '\0'));
    std::vector<std::string> special;
    for (SpecialFile kind : kSpecialFiles) {
        special.push_back("special-" + std::to_string(special.size()));
        MakeSpecialFile(kind, special.back());
    }

    std::vector<std::string> names = {"",         "missing.wav",      "empty.wav", "garbage.wav",
                                      "text.wav", "bad-header.wav",   "bad.oga",   "bad.flac",
                                      "bad.mp3",  dir.path().string()};
    names.insert(names.end(), special.begin(), special.end());
    for (const std::string& name : names)
        EXPECT_FALSE(sndPlaySound(name.c_str(), kAsync)) << name;

    // The device was opened for the files that had to be decoded to be refused.
    const Loudness heard = LoudFrames(RecordedLeft(recording), 1);
    EXPECT_EQ(heard.frames, 0);
    EXPECT_TRUE(fs::exists(recording));
}

// What LooksPlayable lets through is what sndPlaySound would try: a regular, non-empty file
// that starts as one of the formats; the rest is not read.
TEST_F(SoundTest, LooksPlayableReadsOnlyTheNameAndTheFirstBytes) {
    WriteTone("tone.wav", {8000, 100, 441});
    WriteBytes("empty.wav", "");
    WriteBytes("text.wav", "soundfile=chimes.wav\r\n");
    WriteBytes("head.oga", "OggS" + std::string(2000, 'x'));
    for (const char* name : {"tone.wav", "head.oga"})
        EXPECT_TRUE(LooksPlayable(name)) << name;
    std::vector<std::string> names = {"", "missing.wav", "empty.wav", "text.wav",
                                      dir.path().string()};
    for (SpecialFile kind : kSpecialFiles) {
        names.push_back("special-" + std::to_string(names.size()));
        MakeSpecialFile(kind, names.back());
    }
    for (const std::string& name : names)
        EXPECT_FALSE(LooksPlayable(name.c_str())) << name;
    EXPECT_FALSE(LooksPlayable(nullptr));
    EXPECT_FALSE(fs::exists(recording)); // no device was opened to tell
}

TEST_F(SoundTest, ASecondSoundReplacesTheFirstAndAFailedOneStopsIt) {
    const Tone first{12000, 100, kSoundRate * 2}, second{5000, 10, kSoundRate / 4};
    WriteTone("first.wav", first);
    WriteTone("second.wav", second);

    ASSERT_TRUE(sndPlaySound("first.wav", kAsync));
    Pause(0.3);
    ASSERT_TRUE(sndPlaySound("second.wav", kAsync));
    Pause(0.25 + 0.4);
    // The first again, then a name that cannot be played: that stops it as well.
    ASSERT_TRUE(sndPlaySound("first.wav", kAsync));
    Pause(0.3);
    EXPECT_FALSE(sndPlaySound("missing.wav", kAsync));
    Pause(0.3);
    const std::vector<std::int16_t> left = RecordedLeft(recording);

    const Loudness a = LoudFrames(left, 12000, 12001);
    const Loudness b = LoudFrames(left, 5000, 5001);
    EXPECT_EQ(b.frames, second.frames);
    // Two short pieces of the first, one on each side of the second.
    EXPECT_GT(a.frames, 0);
    EXPECT_LT(a.frames, first.frames / 2);
    EXPECT_LT(a.first, b.first);
    EXPECT_GT(a.last, b.last);
    long before = 0;
    for (long i = 0; i < b.first; ++i)
        before += std::abs(left[static_cast<std::size_t>(i)]) == 12000;
    EXPECT_LT(before, first.frames / 4);
    // Nothing of the first while the second plays.
    for (long i = b.first; i <= b.last; ++i)
        ASSERT_NE(std::abs(left[static_cast<std::size_t>(i)]), 12000) << i;
}

TEST_F(SoundTest, TheNameIsTheProgramsTextAndTheFileSystemsBytesAreTriedToo) {
    WriteTone("caf\xC3\xA9.wav", {8000, 100, 441});   // named in UTF-8, as the desktop does
    WriteTone("na\xC3\xAFve.wav", {8000, 100, 441});  // and found by these bytes too
    EXPECT_TRUE(sndPlaySound("caf\xE9.wav", kAsync)); // cp1252, as the settings file holds it
    EXPECT_TRUE(sndPlaySound("na\xC3\xAFve.wav", kAsync));
    EXPECT_TRUE(sndPlaySound((dir.path() / "caf\xC3\xA9.wav").c_str(), kAsync));
}

TEST_F(SoundTest, WithoutAnAudioDeviceNothingPlaysAndLaterADeviceIsOpenedAgain) {
    WriteTone("tone.wav", {8000, 100, 4410});
    CloseSoundDevice();
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(sndPlaySound("tone.wav", kAsync));
    OpenSoundDevice();
    EXPECT_FALSE(sndPlaySound("tone.wav", kAsync));
    EXPECT_FALSE(sndPlaySound("tone.wav", SND_SYNC));

    RecordSoundTo(recording);
    OpenSoundDevice(); // in the background; the sound waits for it
    EXPECT_TRUE(sndPlaySound("tone.wav", kAsync));
    Pause(0.1 + 0.4);
    EXPECT_EQ(LoudFrames(RecordedLeft(recording), 8000, 8001).frames, 4410);
}

} // namespace
