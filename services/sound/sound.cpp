#include "services/sound/sound.h"

#include "core/program_files.h"
#include "core/regular_file.h"
#include "core/sound_file.h"
#include "services/sound/player_channel.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char kPlayerName[] = "quillane-player";
// The player's start and its audio device's opening, at the first sound.
constexpr auto kDeviceWait = std::chrono::seconds(1);
// A file's opening: a decoder that takes longer (one scanning junk, one stuck) loses the
// sound and its process; the caller, often the window, is held no longer than this.
constexpr auto kOpenLimit = std::chrono::milliseconds(100);
// A player told to end that has not ended by then is killed.
constexpr auto kEndWait = std::chrono::seconds(2);

struct Player {
    std::mutex mutex;
    pid_t pid = -1;
    int socket = -1;
    Clock::time_point started;
    bool ready = false; // it said its device is open
    bool closes_at_exit = false;
    std::string path; // as set for tests; else found
};

// Never destroyed: the exit hook uses it after static objects may be gone.
Player& ThePlayer() {
    static Player* player = new Player;
    return *player;
}

std::string FindPlayer(const Player& p) {
    if (!p.path.empty())
        return p.path;
    std::string found = FindProgramFile(kPlayerName, QUILLANE_PLAYER_FROM_BIN, true);
    if (!found.empty())
        return found;
    static std::once_flag said;
    std::call_once(said, [] {
        std::fprintf(stderr, "quillane: no sound: the sound player %s was not found\n",
                     kPlayerName);
    });
    return {};
}

// With the mutex held. Waits for the player's exit, killing it after the wait.
void Reap(Player& p, Clock::duration wait) {
    const Clock::time_point until = Clock::now() + wait;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(p.pid, &status, WNOHANG);
        if (got == p.pid || (got < 0 && errno != EINTR))
            break;
        if (Clock::now() >= until) {
            ::kill(p.pid, SIGKILL);
            while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    p.pid = -1;
}

// With the mutex held: the player is dropped, and killed unless it ends at once.
void Drop(Player& p, Clock::duration wait = Clock::duration::zero()) {
    if (p.socket >= 0) {
        ::close(p.socket); // the player ends at the end of its input
        p.socket = -1;
    }
    if (p.pid > 0)
        Reap(p, wait);
    p.ready = false;
}

void CloseAtExit() {
    CloseSoundDevice();
}

// With the mutex held. Starts a player unless one runs.
bool Start(Player& p) {
    if (p.pid > 0)
        return true;
    const std::string path = FindPlayer(p);
    if (path.empty())
        return false;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], kPlayerChannelFd);
    // Nothing else of the caller's (a lock it holds, say) lives on in the player.
    posix_spawn_file_actions_addclosefrom_np(&actions, kPlayerChannelFd + 1);
    // The player starts with the signals as a new program has them, whatever the caller set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(kPlayerName), nullptr};
    pid_t pid = -1;
    // The environment of this moment: SDL's settings reach the player.
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        return false;
    }
    if (!p.closes_at_exit) {
        std::atexit(CloseAtExit);
        p.closes_at_exit = true;
    }
    p.pid = pid;
    p.socket = ends[0];
    p.started = Clock::now();
    p.ready = false;
    return true;
}

// With the mutex held. The player's next line, or false at its end or when none came by then.
bool Answer(const Player& p, Clock::time_point until, std::string* line) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd channel{p.socket, POLLIN, 0};
        const int ready =
            ::poll(&channel, 1,
                   until == Clock::time_point::max() ? -1 : static_cast<int>(left > 0 ? left : 0));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        int fd = -1;
        if (!ReceiveLine(p.socket, line, &fd))
            return false;
        if (fd >= 0)
            ::close(fd);
        return true;
    }
}

// With the mutex held: a player whose device is open, started now if none runs (kPlaying),
// or why there is none.
SoundResult Ready(Player& p) {
    if (p.pid > 0 && p.ready) {
        // One that died since its last sound (the decoder crashed as it played) is replaced.
        pollfd channel{p.socket, POLLIN, 0};
        if (::poll(&channel, 1, 0) != 0)
            Drop(p);
    }
    if (!Start(p))
        return SoundResult::kNoPlayer;
    if (p.ready)
        return SoundResult::kPlaying;
    std::string line;
    if (Answer(p, p.started + kDeviceWait, &line) && line == "ready") {
        p.ready = true;
        return SoundResult::kPlaying;
    }
    // "no-device", or nothing within the wait.
    Drop(p);
    return SoundResult::kNoOutput;
}

// With the mutex held. Stops the sound playing, if any.
void Stop(Player& p) {
    if (p.pid > 0 && p.ready && !SendLine(p.socket, "stop"))
        Drop(p);
}

const char* FormatName(SoundFormat format) {
    switch (format) {
    case SoundFormat::kWav:
        return "wav";
    case SoundFormat::kOgg:
        return "ogg";
    case SoundFormat::kOpus:
        return "opus";
    case SoundFormat::kFlac:
        return "flac";
    case SoundFormat::kMp3:
        return "mp3";
    case SoundFormat::kNone:
        break;
    }
    return nullptr;
}

// Closes the descriptor at the end of the scope.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

SoundResult PlaySoundFile(const char* file_name, unsigned flags) {
    Player& p = ThePlayer();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!file_name) {
        Stop(p);
        return SoundResult::kPlaying;
    }
    // The file is opened here, where only a regular file is taken, and handed to the player
    // open: the player reads no names.
    std::uint64_t size = 0;
    FileOpenResult opened = FileOpenResult::kMissing;
    const Fd file{OpenSoundFile(file_name, &size, &opened)};
    const char* format = file.fd >= 0 && size > 0 ? FormatName(FormatOf(file.fd)) : nullptr;
    if (!format) {
        Stop(p);
        if (file.fd < 0 && opened == FileOpenResult::kMissing)
            return SoundResult::kMissing;
        if (file.fd < 0 && opened == FileOpenResult::kUnreadable)
            return SoundResult::kUnreadable;
        return SoundResult::kNotSound;
    }
    if (const SoundResult ready = Ready(p); ready != SoundResult::kPlaying)
        return ready;
    const bool sync = (flags & SND_ASYNC) == 0;
    std::string line = std::string("play ") + format + (sync ? " sync" : " async");
    if (!SendLine(p.socket, line, file.fd)) {
        // The player went between the check and the request: no fault of the file's.
        Drop(p);
        return SoundResult::kNoOutput;
    }
    // No answer in time, or the player's end: the decoder stalled or crashed on the file.
    if (!Answer(p, Clock::now() + kOpenLimit, &line)) {
        Drop(p);
        return SoundResult::kNotSound;
    }
    if (line == "refused output")
        return SoundResult::kNoOutput;
    if (line.starts_with("refused"))
        return SoundResult::kNotSound;
    if (line != "playing") {
        Drop(p);
        return SoundResult::kNotSound;
    }
    if (sync && (!Answer(p, Clock::time_point::max(), &line) || line != "ended")) {
        Drop(p);
        return SoundResult::kNotSound;
    }
    return SoundResult::kPlaying;
}

bool sndPlaySound(const char* file_name, unsigned flags) {
    return PlaySoundFile(file_name, flags) == SoundResult::kPlaying;
}

void OpenSoundDevice() {
    Player& p = ThePlayer();
    std::lock_guard<std::mutex> lock(p.mutex);
    Start(p);
}

void CloseSoundDevice() {
    Player& p = ThePlayer();
    std::lock_guard<std::mutex> lock(p.mutex);
    Drop(p, kEndWait);
}

void SetSoundPlayerPath(const char* path) {
    Player& p = ThePlayer();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.path = path ? path : "";
}
