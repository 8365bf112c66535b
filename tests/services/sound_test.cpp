// The sound call, heard through SDL's disk audio driver: what the device played is read back
// from the file the driver wrote.

#include "core/sound_file.h"
#include "run_program.h"
#include "services/recorded_sound.h"
#include "services/sound/sound.h"
#include "special_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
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

// tone.flac, tone.oga and tone.mp3 from tone.wav.
const Encoder kEncoders[] = {
    {"flac", "/usr/bin/flac", {"-s", "-f", "-o", "tone.flac", "tone.wav"}},
    {"oga", "/usr/bin/oggenc", {"-Q", "-o", "tone.oga", "tone.wav"}},
    {"mp3", "/usr/bin/lame", {"--quiet", "tone.wav", "tone.mp3"}},
};

void Encode(const Encoder& e) {
    const ProgramResult made = RunProgram(e.program, e.args);
    ASSERT_EQ(made.status, 0) << e.program << " (scripts/install-deps.sh test installs it) "
                              << made.err;
}

// The player this thread started, as its process id; "" if none runs.
std::string PlayerPid() {
    std::string children = ReadBytes("/proc/thread-self/children");
    while (!children.empty() && children.back() == ' ')
        children.pop_back();
    return children;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How long a call may hold its caller: the player's start and device (a second), then the
// file's opening (100 ms), and the reaping of a player that failed; with room for a loaded
// machine. Without the player's time limit, a decoder holds it for seconds.
constexpr double kLongestCall = 1.5;

TEST_F(SoundTest, OggVorbisFlacAndMp3ArePlayed) {
    const Tone tone{10000, 200, kSoundRate / 2};
    WriteTone("tone.wav", tone);
    for (const Encoder& e : kEncoders) {
        SCOPED_TRACE(e.format);
        ASSERT_NO_FATAL_FAILURE(Encode(e));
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

// Files that crash or stall the media libraries: the decoder's process is lost, never the
// caller, which is held only for the time limit; the next sound starts a new player.
TEST_F(SoundTest, FilesThatCrashOrStallTheDecoderFailAndTheNextSoundPlays) {
    const Tone tone{7000, 100, kSoundRate / 10};
    WriteTone("tone.wav", tone);
    ASSERT_NO_FATAL_FAILURE(Encode(kEncoders[0])); // tone.flac
    ASSERT_NO_FATAL_FAILURE(Encode(kEncoders[1])); // tone.oga

    // A format chunk of 0 channels: SDL divides by the frame size.
    std::string wav = ReadBytes("tone.wav");
    ASSERT_EQ(wav.substr(22, 2), std::string("\x02\x00", 2));
    wav[22] = 0;
    WriteBytes("no-channels.wav", wav);
    // A stream header of 8 channels over frames of 2: the FLAC reader copies channels that
    // are not there.
    std::string flac = ReadBytes("tone.flac");
    ASSERT_EQ(flac.substr(0, 5), std::string("fLaC\0", 5));       // the stream header first
    ASSERT_EQ(static_cast<unsigned char>(flac[20]) & 0x0E, 0x02); // 2 channels
    flac[20] = static_cast<char>(flac[20] | 0x0E);
    WriteBytes("eight-channels.flac", flac);
    // 30 MB of junk after the audio, which the Ogg reader scans for the last page for
    // seconds.
    std::string junk = ReadBytes("tone.oga");
    std::mt19937 random(11);
    junk.reserve(junk.size() + (30u << 20));
    while (junk.size() < (30u << 20))
        junk.push_back(static_cast<char>(random() % 200 + 32)); // never "OggS"
    WriteBytes("junk-after.oga", junk);

    for (const char* name : {"no-channels.wav", "eight-channels.flac", "junk-after.oga"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(sndPlaySound("tone.wav", kAsync)); // a player with its device open
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sndPlaySound(name, kAsync));
        EXPECT_LT(SecondsSince(start), kLongestCall);
    }
    RecordSoundTo(recording);
    ASSERT_TRUE(sndPlaySound("tone.wav", kAsync));
    Pause(0.1 + 0.4);
    EXPECT_EQ(LoudFrames(RecordedLeft(recording), 7000, 7001).frames, tone.frames);
}

// Players that fail in the ways a media library can make them fail: the call fails within
// its limit, drops that player, and the next sound has a new one. They are shell scripts that
// speak the protocol's first lines and then die, or stop reading and answering.
TEST_F(SoundTest, APlayerThatDiesOrStopsAnsweringCostsOnlyItsSound) {
    const Tone tone{8000, 100, 4410};
    WriteTone("tone.wav", tone);
    const struct {
        const char* name;
        const char* script;
    } kPlayers[] = {
        {"ends at once", "exit 1"},
        {"has no device", "printf no-device >&3"},
        {"never says it is ready", "exec sleep 60"},
        {"never answers a sound", "printf ready >&3; exec sleep 60"},
        {"dies at the sound", "printf ready >&3; sleep 0.02; kill -SEGV $$"},
    };
    const std::string fake = out.File("player.sh");
    for (const auto& player : kPlayers) {
        SCOPED_TRACE(player.name);
        WriteBytes(fake, std::string("#!/bin/sh\n") + player.script + "\n");
        fs::permissions(fake, fs::perms::owner_all);
        CloseSoundDevice();
        SetSoundPlayerPath(fake.c_str());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sndPlaySound("tone.wav", kAsync));
        EXPECT_LT(SecondsSince(start), kLongestCall);
        SetSoundPlayerPath(QUILLANE_PLAYER_EXE);
        EXPECT_TRUE(sndPlaySound("tone.wav", kAsync)); // a new player, the real one
    }

    // One that took a sound and then reads nothing more: the stops sent to it fill its input,
    // and then it is dropped rather than waited for.
    WriteBytes(fake, "#!/bin/sh\nprintf ready >&3; printf playing >&3; exec sleep 60\n");
    CloseSoundDevice();
    SetSoundPlayerPath(fake.c_str());
    ASSERT_TRUE(sndPlaySound("tone.wav", kAsync));
    SetSoundPlayerPath(QUILLANE_PLAYER_EXE);
    for (int i = 0; i < 20000; ++i)
        ASSERT_FALSE(sndPlaySound("missing.wav", kAsync));
    RecordSoundTo(recording);
    ASSERT_TRUE(sndPlaySound("tone.wav", kAsync));
    Pause(0.1 + 0.4);
    EXPECT_EQ(LoudFrames(RecordedLeft(recording), 8000, 8001).frames, tone.frames);
}

// The player gets only its socket from the caller: no file the caller holds (a lock, say)
// lives on in it.
TEST_F(SoundTest, ThePlayerHoldsNoneOfTheCallersFiles) {
    WriteTone("tone.wav", {8000, 100, 4410});
    WriteBytes("held", "");
    // Inherited by a plain fork and exec; one above the player's own descriptors.
    const int held = ::open("held", O_RDONLY);
    ASSERT_GE(held, 0);
    const int high = ::fcntl(held, F_DUPFD, 20);
    ASSERT_GE(high, 20);
    ASSERT_TRUE(sndPlaySound("tone.wav", kAsync));
    const std::string player = PlayerPid();
    ASSERT_FALSE(player.empty());
    int seen = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + player + "/fd")) {
        std::error_code error;
        EXPECT_NE(fs::read_symlink(entry.path(), error), fs::canonical("held"));
        ++seen;
    }
    EXPECT_GE(seen, 4); // its standard streams and its socket are there
    ::close(high);
    ::close(held);
}

// Valid WAV, FLAC, Ogg Vorbis and MP3 files, mutated: bytes changed, cut, repeated, spliced.
// Whatever the decoders make of them, the call returns within its limit. Runs for
// QUILLANE_SOUND_MUTATION_SECONDS (3 by default; fuzz/sound_mutations.sh runs it longer).
TEST_F(SoundTest, MutatedFilesNeverHarmTheCallerNorHoldItLong) {
    const char* seconds_set = std::getenv("QUILLANE_SOUND_MUTATION_SECONDS");
    const double seconds = seconds_set ? std::atof(seconds_set) : 3;
    // Recorded nowhere: the mutations' noise is not listened to.
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    WriteTone("tone.wav", {6000, 100, kSoundRate / 20});
    for (const Encoder& e : kEncoders)
        ASSERT_NO_FATAL_FAILURE(Encode(e));
    const std::string ext[] = {"wav", "flac", "oga", "mp3"};
    std::vector<std::string> valid;
    for (const std::string& e : ext)
        valid.push_back(ReadBytes("tone." + e));

    // The decoders' complaints go nowhere: the players started from here on inherit this.
    CloseSoundDevice();
    const int saved_stderr = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ::dup2(null, 2);
    ::close(null);

    std::mt19937 random(2024);
    auto below = [&](std::size_t n) { return n == 0 ? 0 : random() % n; };
    long calls = 0, played = 0, players_lost = 0;
    std::string player = PlayerPid();
    double longest = 0;
    const auto start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < seconds) {
        const std::size_t kind = below(valid.size());
        std::string bytes = valid[kind];
        for (std::size_t edits = 1 + below(4); edits > 0; --edits) {
            const std::size_t at = below(bytes.size());
            switch (below(5)) {
            case 0: // a few bytes changed, mostly in the headers
                for (std::size_t i = below(8) + 1; i > 0; --i)
                    bytes[below(std::min<std::size_t>(bytes.size(), 256 << below(6)))] =
                        static_cast<char>(random());
                break;
            case 1: // one bit
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
                break;
            case 2: // cut
                bytes.resize(std::max<std::size_t>(at, 4));
                break;
            case 3: // a piece repeated
                bytes.insert(at, bytes.substr(below(bytes.size()), below(4096)));
                break;
            case 4: // a piece of another format spliced in
                bytes.insert(at, valid[below(valid.size())].substr(0, below(2048)));
                break;
            }
        }
        // Two names in turn: the one playing is not written over.
        const std::string name = "mutated-" + std::to_string(calls % 2) + "." + ext[kind];
        WriteBytes(name, bytes);
        const auto call = std::chrono::steady_clock::now();
        played += sndPlaySound(name.c_str(), kAsync);
        longest = std::max(longest, SecondsSince(call));
        ++calls;
        const std::string now = PlayerPid();
        players_lost += !player.empty() && now != player;
        player = now;
    }
    sndPlaySound(nullptr, 0);
    CloseSoundDevice();
    ::dup2(saved_stderr, 2);
    ::close(saved_stderr);
    std::printf("%ld mutated files, %ld played, %ld players lost; longest call %.0f ms\n", calls,
                played, players_lost, longest * 1000);
    EXPECT_LT(longest, kLongestCall);
    EXPECT_GT(calls, 0);
    // The caller and its sound are as before.
    ASSERT_TRUE(sndPlaySound("tone.wav", SND_SYNC | SND_NODEFAULT));
}

} // namespace
