/*
 * Opens a sound file whose name is given in code page 1252 and tells its format from its first
 * bytes, not from its extension. LooksPlayable joins the two and closes the descriptor itself;
 * after a direct OpenSoundFile that is the caller's task.
 */
#include "core/sound_file.h"

#include "core/cp1252.h"
#include "core/regular_file.h"

#include <cstring>
#include <string>
#include <unistd.h>

int OpenSoundFile(const char* file_name, std::uint64_t* size, FileOpenResult* result) {
    FileOpenResult why = FileOpenResult::kMissing;
    const std::string shown = Cp1252ToUtf8(file_name);
    int fd = OpenRegularFile(shown.c_str(), &why, size);
    // The raw bytes of the name are tried only when the converted name is missing, so a directory
    // or an unreadable file keeps its reason.
    if (fd < 0 && why == FileOpenResult::kMissing && shown != file_name)
        fd = OpenRegularFile(file_name, &why, size);
    if (result)
        *result = why;
    return fd;
}

// pread leaves the file offset alone, so a later read starts where it would have. The 36 bytes
// reach just to the end of OpusHead at 28.
SoundFormat FormatOf(int fd) {
    unsigned char head[36] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n < 4)
        return SoundFormat::kNone;
    auto at = [&](std::size_t offset, const char* magic) {
        const std::size_t len = std::strlen(magic);
        return offset + len <= static_cast<std::size_t>(n) &&
               std::memcmp(head + offset, magic, len) == 0;
    };
    if (at(0, "RIFF") && at(8, "WAVE"))
        return SoundFormat::kWav;
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC")))
        return SoundFormat::kWav;
    if (at(0, "OggS"))
        return at(28, "OpusHead") ? SoundFormat::kOpus : SoundFormat::kOgg;
    if (at(0, "fLaC"))
        return SoundFormat::kFlac;
    // An ID3 tag, or the sync word of an MPEG audio frame of layer III.
    if (at(0, "ID3") || (head[0] == 0xFF && (head[1] & 0xE6) == 0xE2))
        return SoundFormat::kMp3;
    return SoundFormat::kNone;
}

bool LooksPlayable(const char* file_name) {
    if (!file_name)
        return false;
    std::uint64_t size = 0;
    const int fd = OpenSoundFile(file_name, &size);
    if (fd < 0)
        return false;
    const bool known = size > 0 && FormatOf(fd) != SoundFormat::kNone;
    ::close(fd);
    return known;
}
