// The sound call from the caller's side: how long sndPlaySound takes to start a sound and
// return, with the audio device open already (SDL's disk driver, writing to /dev/null, so
// no speaker is needed), and to refuse a file it cannot play.

#include "services/sound/sound.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 16-bit stereo 44.1 kHz WAV of about the given size, a tone all through.
std::string WavFile(const std::string& dir, std::size_t bytes) {
    const std::uint32_t data = static_cast<std::uint32_t>(bytes / 4 * 4);
    std::string out = "RIFF";
    PutLe(out, 36 + data, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 2, 2);
    PutLe(out, 44100, 4);
    PutLe(out, 44100 * 4, 4);
    PutLe(out, 4, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, data, 4);
    for (std::uint32_t i = 0; i < data / 2; ++i)
        PutLe(out, static_cast<std::uint16_t>((i / 2) % 100 < 50 ? 8000 : -8000), 2);
    const std::string path = dir + "/tone-" + std::to_string(bytes) + ".wav";
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

struct Setup {
    std::string dir;
    Setup() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sound-bench-XXXXXX");
        dir = ::mkdtemp(pattern.data());
        SetSoundPlayerPath(QUILLANE_PLAYER_EXE);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }
    ~Setup() {
        CloseSoundDevice();
        std::filesystem::remove_all(dir);
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_PlayWav(benchmark::State& state) {
    const std::string path = WavFile(TheSetup().dir, static_cast<std::size_t>(state.range(0)));
    if (!sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT)) { // opens the device
        state.SkipWithError("no sound");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT));
    sndPlaySound(nullptr, 0);
    std::filesystem::remove(path);
}
BENCHMARK(BM_PlayWav)->Arg(10 << 20)->Arg(100 << 10)->Unit(benchmark::kMicrosecond);

void BM_RefuseFile(benchmark::State& state) {
    const std::string garbage = TheSetup().dir + "/garbage.wav";
    std::ofstream(garbage, std::ios::binary) << std::string(4096, 'x');
    const std::string missing = TheSetup().dir + "/missing.wav";
    const std::string& path = state.range(0) ? garbage : missing;
    for (auto _ : state)
        benchmark::DoNotOptimize(sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT));
}
BENCHMARK(BM_RefuseFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first sound of a run when nothing opened the device before: the opening included.
void BM_FirstSoundOpensTheDevice(benchmark::State& state) {
    const std::string path = WavFile(TheSetup().dir, 10 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        CloseSoundDevice();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT));
    }
    CloseSoundDevice();
}
BENCHMARK(BM_FirstSoundOpensTheDevice)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
