// quillane-player: opens, decodes and plays the program's sounds on SDL2 and SDL2_mixer, in a
// process of its own, so that a media library that crashes or stalls on a damaged file takes
// only this process with it. It speaks the protocol of player_channel.h on descriptor 3.

#include "services/sound/player_channel.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// About 46 ms a buffer: short enough that a new sound starts at once, long enough that a busy
// machine does not starve the device.
constexpr int kChunkSamples = 2048;

Mix_Music* music = nullptr;
SDL_RWops* source = nullptr; // the music's file, closed after the music is freed

bool OpenAudio() {
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Quillane");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // The decoders come in as they are there; WAV needs none.
    Mix_Init(MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_OPUS);
    // The device takes exactly this format; SDL converts to it if the hardware wants another.
    return Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kChannels, kChunkSamples, nullptr, 0) == 0;
}

void StopMusic() {
    if (music) {
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        music = nullptr;
    }
    if (source) {
        SDL_RWclose(source);
        source = nullptr;
    }
}

// The decoder the sound call named (SDL_mixer's own guess would take any unknown file for a
// tracker module).
Mix_MusicType TypeNamed(const std::string& format) {
    static const struct {
        const char* name;
        Mix_MusicType type;
    } kTypes[] = {{"wav", MUS_WAV},
                  {"ogg", MUS_OGG},
                  {"opus", MUS_OPUS},
                  {"flac", MUS_FLAC},
                  {"mp3", MUS_MP3}};
    for (const auto& t : kTypes)
        if (format == t.name)
            return t.type;
    return MUS_NONE;
}

// SDL's stream over the file handed over open, which it owns from here on.
SDL_RWops* StreamOver(int fd) {
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFP(file, SDL_TRUE);
    if (!rw)
        std::fclose(file);
    return rw;
}

// The answer to a play request: "playing", or why not.
const char* const kPlaying = "playing";
const char* const kNotDecoded = "refused format";
const char* const kNotPlayed = "refused output";

// Starts the file (which it takes over) in the background; the answer to the request.
const char* Play(int fd, Mix_MusicType type) {
    SDL_RWops* stream = StreamOver(fd);
    if (!stream)
        return kNotDecoded;
    // Reads the headers only; the audio thread decodes the rest as it plays.
    Mix_Music* loaded = Mix_LoadMUSType_RW(stream, type, 0);
    if (!loaded) {
        SDL_RWclose(stream);
        return kNotDecoded;
    }
    if (Mix_PlayMusic(loaded, 0) != 0) {
        Mix_FreeMusic(loaded);
        SDL_RWclose(stream);
        return kNotPlayed;
    }
    music = loaded;
    source = stream;
    return kPlaying;
}

// Until the sound ends; false if the sound call has gone meanwhile.
bool WaitForTheEnd() {
    while (Mix_PlayingMusic()) {
        pollfd channel{kPlayerChannelFd, POLLIN, 0};
        if (::poll(&channel, 1, 10) > 0 && (channel.revents & (POLLHUP | POLLERR)))
            return false;
    }
    return true;
}

// Serves the sound call until it closes its end.
void Serve() {
    std::string line;
    int fd = -1;
    while (ReceiveLine(kPlayerChannelFd, &line, &fd)) {
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        StopMusic();
        if (word == "play") {
            const std::size_t second = line.find(' ', space + 1);
            const std::string format =
                space == std::string::npos ? "" : line.substr(space + 1, second - space - 1);
            const bool sync = second != std::string::npos && line.substr(second + 1) == "sync";
            const Mix_MusicType type = TypeNamed(format);
            const char* answer = kNotDecoded;
            if (fd >= 0 && type != MUS_NONE)
                answer = Play(fd, type);
            else if (fd >= 0)
                ::close(fd);
            fd = -1;
            const bool playing = answer == kPlaying;
            if (!SendLine(kPlayerChannelFd, answer))
                return;
            if (playing && sync) {
                if (!WaitForTheEnd() || !SendLine(kPlayerChannelFd, "ended"))
                    return;
            }
        }
        if (fd >= 0)
            ::close(fd); // passed with a line that takes none
    }
}

} // namespace

int main() {
    if (::fcntl(kPlayerChannelFd, F_GETFD) < 0)
        return 2; // not started by the sound call
    // A player left alone (the program killed while a decoder stalls) ends with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGPIPE, SIG_IGN);
    if (!OpenAudio()) {
        SendLine(kPlayerChannelFd, "no-device");
        return 1;
    }
    if (SendLine(kPlayerChannelFd, "ready"))
        Serve();
    StopMusic();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
    return 0;
}
