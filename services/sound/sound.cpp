#include "services/sound/sound.h"

#include "core/sound_file.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// About 46 ms a buffer: short enough that a new sound starts at once, long enough that a busy
// machine does not starve the device.
constexpr int kChunkSamples = 2048;
// How long a sound waits for a device still opening; past it the sound is not played.
constexpr auto kDeviceWait = std::chrono::seconds(1);

enum class Device { kClosed, kOpening, kOpen, kFailed };

struct Player {
    std::mutex mutex;
    std::condition_variable changed;
    Device device = Device::kClosed;
    std::thread opener;
    Mix_Music* music = nullptr;
    SDL_RWops* source = nullptr; // the music's file, closed after the music is freed
    bool closes_at_exit = false;
};

// Never destroyed: the exit hook uses it after static objects may be gone.
Player& ThePlayer() {
    static Player* player = new Player;
    return *player;
}

bool OpenAudio() {
    // The program's own signal handling stays as it is.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Quillane");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // The decoders come in as they are there; WAV needs none.
    Mix_Init(MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_OPUS);
    // The device takes exactly this format; SDL converts to it if the hardware wants another.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kChannels, kChunkSamples, nullptr, 0) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void CloseAtExit() {
    CloseSoundDevice();
}

// With the mutex held. Starts the opener unless the device is open or opening.
void StartOpening(Player& p) {
    if (p.device == Device::kOpen || p.device == Device::kOpening)
        return;
    if (p.opener.joinable())
        p.opener.join(); // a failed attempt, ended already
    if (!p.closes_at_exit) {
        std::atexit(CloseAtExit);
        p.closes_at_exit = true;
    }
    p.device = Device::kOpening;
    p.opener = std::thread([&p] {
        const bool open = OpenAudio();
        // SDL keeps an error buffer for each thread that calls it; this one ends here.
        SDL_TLSCleanup();
        std::lock_guard<std::mutex> lock(p.mutex);
        p.device = open ? Device::kOpen : Device::kFailed;
        p.changed.notify_all();
    });
}

// With the mutex held.
void StopMusic(Player& p) {
    if (p.music) {
        Mix_HaltMusic();
        Mix_FreeMusic(p.music);
        p.music = nullptr;
    }
    if (p.source) {
        SDL_RWclose(p.source);
        p.source = nullptr;
    }
}

// The decoder for a file's format (SDL_mixer's own guess would take any unknown file for a
// tracker module).
Mix_MusicType TypeOf(int fd) {
    switch (FormatOf(fd)) {
    case SoundFormat::kWav:
        return MUS_WAV;
    case SoundFormat::kOgg:
        return MUS_OGG;
    case SoundFormat::kOpus:
        return MUS_OPUS;
    case SoundFormat::kFlac:
        return MUS_FLAC;
    case SoundFormat::kMp3:
        return MUS_MP3;
    case SoundFormat::kNone:
        break;
    }
    return MUS_NONE;
}

// SDL's stream over a file descriptor, which it owns.
int FdOf(SDL_RWops* rw) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(rw->hidden.unknown.data1));
}

Sint64 SDLCALL FdSize(SDL_RWops* rw) {
    struct stat st {};
    return ::fstat(FdOf(rw), &st) == 0 ? static_cast<Sint64>(st.st_size) : -1;
}

Sint64 SDLCALL FdSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    const int how = whence == RW_SEEK_CUR ? SEEK_CUR : whence == RW_SEEK_END ? SEEK_END : SEEK_SET;
    const off_t at = ::lseek(FdOf(rw), static_cast<off_t>(offset), how);
    return at < 0 ? -1 : static_cast<Sint64>(at);
}

size_t SDLCALL FdRead(SDL_RWops* rw, void* ptr, size_t size, size_t maxnum) {
    if (size == 0 || maxnum == 0)
        return 0;
    auto* out = static_cast<unsigned char*>(ptr);
    const std::size_t want = size * maxnum;
    std::size_t done = 0;
    while (done < want) {
        const ssize_t got = ::read(FdOf(rw), out + done, want - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done / size;
}

size_t SDLCALL FdWrite(SDL_RWops*, const void*, size_t, size_t) {
    return 0;
}

int SDLCALL FdClose(SDL_RWops* rw) {
    const int result = ::close(FdOf(rw));
    SDL_FreeRW(rw);
    return result;
}

SDL_RWops* StreamOver(int fd) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        ::close(fd);
        return nullptr;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
    rw->size = FdSize;
    rw->seek = FdSeek;
    rw->read = FdRead;
    rw->write = FdWrite;
    rw->close = FdClose;
    return rw;
}

} // namespace

bool sndPlaySound(const char* file_name, unsigned flags) {
    Player& p = ThePlayer();
    std::unique_lock<std::mutex> lock(p.mutex);
    StopMusic(p);
    if (!file_name)
        return true;

    std::uint64_t size = 0;
    const int fd = OpenSoundFile(file_name, &size);
    if (fd < 0)
        return false;
    const Mix_MusicType type = size > 0 ? TypeOf(fd) : MUS_NONE;
    if (type == MUS_NONE) {
        ::close(fd);
        return false;
    }

    StartOpening(p);
    p.changed.wait_for(lock, kDeviceWait, [&] { return p.device != Device::kOpening; });
    if (p.device != Device::kOpen) {
        ::close(fd);
        return false;
    }
    SDL_RWops* source = StreamOver(fd);
    if (!source)
        return false;
    // Reads the headers only; the audio thread decodes the rest as it plays.
    Mix_Music* music = Mix_LoadMUSType_RW(source, type, 0);
    if (!music) {
        SDL_RWclose(source);
        return false;
    }
    if (Mix_PlayMusic(music, 0) != 0) {
        Mix_FreeMusic(music);
        SDL_RWclose(source);
        return false;
    }
    p.music = music;
    p.source = source;
    if ((flags & SND_ASYNC) == 0) {
        lock.unlock();
        while (Mix_PlayingMusic())
            SDL_Delay(10);
    }
    return true;
}

void OpenSoundDevice() {
    Player& p = ThePlayer();
    std::lock_guard<std::mutex> lock(p.mutex);
    StartOpening(p);
}

void CloseSoundDevice() {
    Player& p = ThePlayer();
    std::unique_lock<std::mutex> lock(p.mutex);
    // An open under way ends by itself; the device it opens is closed here.
    p.changed.wait(lock, [&] { return p.device != Device::kOpening; });
    if (p.opener.joinable()) {
        std::thread opener = std::move(p.opener);
        lock.unlock();
        opener.join();
        lock.lock();
    }
    StopMusic(p);
    if (p.device == Device::kOpen) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    p.device = Device::kClosed;
}
