// Feeds arbitrary bytes to the program as quillane.ini, then writes the settings it read and
// reads them again: the file must hold exactly the three lines and give back exactly the
// settings that went into it.

#include "fuzz_support.h"
#include "platform/crt.h"
#include "shell/settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The settings file has a fixed name in the working directory, so each input is worked on
// inside a private directory, and the working directory is given back before libFuzzer
// goes on: relative corpus paths it was given still mean what they meant. Saving syncs to
// disk, which on a disk-backed /tmp costs more than the rest of a run, hence /dev/shm.
char scratch_dir[64] = {};
int home_dir = -1;

void RemoveScratch() {
    ::unlink((std::string(scratch_dir) + "/quillane.ini").c_str());
    ::rmdir(scratch_dir);
}

void MakeScratch() {
    MakeFastScratchDir("qfz-ini", scratch_dir, sizeof scratch_dir);
    home_dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(home_dir >= 0);
    std::atexit(RemoveScratch);
}

std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

void WriteInput(std::string_view bytes) {
    WriteInputFile("quillane.ini", reinterpret_cast<const std::uint8_t*>(bytes.data()),
                   bytes.size());
}

std::string ReadBack() {
    std::string content;
    std::FILE* file = std::fopen("quillane.ini", "rb");
    Check(file != nullptr);
    char chunk[512];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, n);
    Check(!std::ferror(file));
    std::fclose(file);
    return content;
}

void CheckValid(const ConfigDataStruct& c) {
    Check(c.sortby == 1 || c.sortby == 2);
    const void* nul = std::memchr(c.SoundFile, '\0', sizeof c.SoundFile);
    Check(nul != nullptr);
    // The bytes after the name are cleared, so that equal settings compare equal whole.
    const auto* end = reinterpret_cast<const char*>(nul);
    Check(std::all_of(end, std::end(c.SoundFile), [](char b) { return b == '\0'; }));
}

} // namespace

// Crash files go to the working directory unless told otherwise, and a crash happens inside
// the scratch directory: point them at the directory the fuzzer was started in.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static std::string prefix;
    bool given = false;
    for (int i = 0; i < *argc; ++i) {
        const std::string_view arg = (*argv)[i];
        given = given || arg.starts_with("-artifact_prefix=") ||
                arg.starts_with("-exact_artifact_path=");
    }
    if (!given) {
        char cwd[4096];
        Check(::getcwd(cwd, sizeof cwd) != nullptr);
        prefix = std::string("-artifact_prefix=") + cwd + "/";
        args.assign(*argv, *argv + *argc);
        args.push_back(prefix.data());
        args.push_back(nullptr);
        *argc += 1;
        *argv = args.data();
    }
    MakeScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = Bytes(data, size);
    Check(::chdir(scratch_dir) == 0);
    WriteInput(input);

    ConfigDataStruct first;
    Read_ini(&first);
    CheckValid(first);

    // A name is taken from a soundfile line and never spans a line end.
    const std::string_view name = TextOf(first.SoundFile);
    Check(name.find('\n') == std::string_view::npos);
    Check(name.empty() || input.find("soundfile=" + std::string(name)) != std::string_view::npos);

    Check(Write_ini(&first) == 1);
    const std::string expected = "sortby=" + std::to_string(first.sortby) +
                                 "\r\nsoundfile=" + std::string(name) +
                                 "\r\nsoundenabled=" + std::to_string(first.SoundEnabled) + "\r\n";
    Check(ReadBack() == expected);

    ConfigDataStruct second;
    Read_ini(&second);
    CheckValid(second);
    Check(second.sortby == first.sortby && second.SoundEnabled == first.SoundEnabled);
    Check(std::memcmp(second.SoundFile, first.SoundFile, sizeof first.SoundFile) == 0);
    Check(::fchdir(home_dir) == 0);
    return 0;
}
