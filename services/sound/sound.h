#pragma once

// The sound call the program plays its sound files with: WAV, Ogg Vorbis, Opus, FLAC and MP3.
// The files are opened, decoded and played by the player process (quillane-player, on SDL2
// and SDL2_mixer), which the call starts at its first sound and keeps, with the audio device
// it opened (44.1 kHz, 16-bit, stereo), until CloseSoundDevice or the end of the process. A
// player that crashes or stalls on a file is that sound's failure only: the caller goes on,
// and the next sound starts a new player. No media library is loaded in the caller.

enum : unsigned { SND_SYNC = 0x0, SND_ASYNC = 0x1, SND_NODEFAULT = 0x2 };

// Starts playing the sound file and returns at once (SND_ASYNC); a sound still
// playing is replaced. Never a default sound. False, with nothing heard, for a file that
// is missing, empty or cannot be decoded, and for one whose decoder does not answer within
// 100 ms or crashes. A relative name is taken from the working directory.
//
// The name is the program's text (cp1252), as the settings file holds it; the file system's
// names are UTF-8. Only a regular file is read: a directory, FIFO or device gives false at
// once. Any call stops the sound playing before it, also one that fails; a null name only
// stops it. Without SND_ASYNC the call returns when the sound has ended. No audio device (or
// none opened within a second), or no player: false.
bool sndPlaySound(const char* file_name, unsigned flags);

// What became of a sound call: whether it plays, and if not, why.
enum class SoundResult {
    kPlaying,    // started (without SND_ASYNC: played to its end); for a null name, stopped
    kMissing,    // no file by that name
    kUnreadable, // there, but this process may not read it
    kNotSound,   // no regular file, empty, in no format played, or its decoder failed on it
    kNoOutput,   // no audio device (or none opened within a second)
    kNoPlayer,   // the player is not there or could not be started
};

// sndPlaySound, telling why it failed: sndPlaySound is true exactly when this is kPlaying.
SoundResult PlaySoundFile(const char* file_name, unsigned flags);

// Starts the player, which opens the audio device, so that the first sound need not wait for
// it; does nothing when one runs. Optional: sndPlaySound starts it itself.
void OpenSoundDevice();

// Stops the sound and ends the player (which closes the audio device); also run at exit once
// a player was started. A later sndPlaySound or OpenSoundDevice starts a new one, in the
// environment of that moment (SDL reads its settings from it).
void CloseSoundDevice();

// The player is looked for beside the process's own file (a build) and then in the installed
// library folder. A process that is not the program (tests, benchmarks) names it here.
void SetSoundPlayerPath(const char* path);
