#pragma once

// The sound call the program plays its sound files with, on SDL2 and SDL2_mixer: WAV, Ogg
// Vorbis, Opus, FLAC and MP3. One sound at a time; it plays in the background, on the audio
// device, which is opened once (44.1 kHz, 16-bit, stereo) and kept open until
// CloseSoundDevice or the end of the process.

enum : unsigned { SND_SYNC = 0x0, SND_ASYNC = 0x1, SND_NODEFAULT = 0x2 };

// Starts playing the sound file and returns at once (SND_ASYNC); a sound still
// playing is replaced. Never a default sound. False, with nothing heard, for a file that
// is missing, empty or cannot be decoded. A relative name is taken from the working
// directory.
//
// The name is the program's text (cp1252), as the settings file holds it; the file system's
// names are UTF-8. Only a regular file is read: a directory, FIFO or device gives false at
// once. Any call stops the sound playing before it, also one that fails; a null name only
// stops it. Without SND_ASYNC the call returns when the sound has ended. No audio device (or
// none opened within a second): false.
bool sndPlaySound(const char* file_name, unsigned flags);

// Starts opening the audio device in the background, so that the first sound need not wait
// for it; does nothing when it is open or opening. Optional: sndPlaySound opens it itself.
void OpenSoundDevice();

// Stops the sound and closes the audio device; also run at exit once the device was opened.
// A later sndPlaySound or OpenSoundDevice opens it again (reading SDL's environment anew).
void CloseSoundDevice();
