#pragma once

#include <cstdint>

// A sound file as the sound call finds it, apart from any media library: the file by its
// name, and its format by its first bytes.

enum class SoundFormat { kNone, kWav, kOgg, kOpus, kFlac, kMp3 };

enum class FileOpenResult;

// Opens the regular file by the name as the program shows it (cp1252, converted to the file
// system's UTF-8), or else by the name's bytes as they are; -1 if neither is one, with the
// reason in *result when it is given. Sets *size.
int OpenSoundFile(const char* file_name, std::uint64_t* size, FileOpenResult* result = nullptr);

// The format a file's first bytes call for (WAV and AIFF count as kWav); kNone for anything
// else.
SoundFormat FormatOf(int fd);

// Whether the sound call would try the file: a regular file by that name, not empty, in one
// of the formats played (by its first bytes; the rest is only read when it plays).
bool LooksPlayable(const char* file_name);
