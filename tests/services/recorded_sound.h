#pragma once

// For the sound tests: WAV files written by the test itself, and SDL's disk audio driver,
// which writes what the device plays to a file of raw samples instead of a speaker (the
// device plays 44.1 kHz, 16-bit, stereo; see services/sound/sound.h).

#include "services/sound/sound.h"
#include "test_support.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

constexpr int kSoundRate = 44100;

// A square wave on both channels: half a period at +amplitude, half at -amplitude.
struct Tone {
    int amplitude;
    int period; // in frames, even
    int frames;
};

inline std::vector<std::int16_t> ToneFrames(const Tone& tone) {
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(tone.frames) * 2);
    for (int i = 0; i < tone.frames; ++i) {
        const auto s = static_cast<std::int16_t>(
            i % tone.period < tone.period / 2 ? tone.amplitude : -tone.amplitude);
        samples.push_back(s);
        samples.push_back(s);
    }
    return samples;
}

inline void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 16-bit stereo PCM WAV file at 44.1 kHz.
inline std::string WavBytes(const std::vector<std::int16_t>& samples) {
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    PutLe(out, 36 + data_bytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, 2, 2); // channels
    PutLe(out, kSoundRate, 4);
    PutLe(out, kSoundRate * 4, 4); // bytes a second
    PutLe(out, 4, 2);              // bytes a frame
    PutLe(out, 16, 2);             // bits a sample
    out += "data";
    PutLe(out, data_bytes, 4);
    for (std::int16_t s : samples)
        PutLe(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

inline void WriteTone(const std::string& path, const Tone& tone) {
    WriteBytes(path, WavBytes(ToneFrames(tone)));
}

// Sends what the device plays to the file at path from the next opening on: the device is
// closed, to be opened again by the next sound, by the player of this build.
inline void RecordSoundTo(const std::string& path) {
    CloseSoundDevice();
    SetSoundPlayerPath(QUILLANE_PLAYER_EXE);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", path.c_str(), 1); // SDL 2's name of the setting
}

// Closes the device (which ends the recording) and reads the left channel of what it played.
inline std::vector<std::int16_t> RecordedLeft(const std::string& path) {
    CloseSoundDevice();
    const std::string bytes = ReadBytes(path);
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        left.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return left;
}

// How many frames are at least this loud; and the first and last of them (-1 if none).
struct Loudness {
    long frames = 0;
    long first = -1, last = -1;
};
inline Loudness LoudFrames(const std::vector<std::int16_t>& left, int at_least,
                           int below = 1 << 16) {
    Loudness l;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const int v = std::abs(static_cast<int>(left[i]));
        if (v >= at_least && v < below) {
            ++l.frames;
            if (l.first < 0)
                l.first = static_cast<long>(i);
            l.last = static_cast<long>(i);
        }
    }
    return l;
}
