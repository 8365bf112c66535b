// Feeds arbitrary bytes to the program as quillane.ini, then encodes the settings it read and
// decodes them again: the text must hold exactly the three lines and give back exactly the
// settings that went into it. All of it on memory, as the reader decodes what it reads.

#include "core/crt.h"
#include "fuzz_support.h"
#include "settings/settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void CheckValid(const ConfigDataStruct& c) {
    Check(c.sortby == 1 || c.sortby == 2);
    const void* nul = std::memchr(c.SoundFile, '\0', sizeof c.SoundFile);
    Check(nul != nullptr);
    // The bytes after the name are cleared, so that equal settings compare equal whole.
    const auto* end = reinterpret_cast<const char*>(nul);
    Check(std::all_of(end, std::end(c.SoundFile), [](char b) { return b == '\0'; }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    ConfigDataStruct first; // the defaults, as Read_ini starts from them
    ApplySettings(input, &first);
    CheckValid(first);

    // A name is taken from a soundfile line and never spans a line end.
    const std::string_view name = TextOf(first.SoundFile);
    Check(name.find('\n') == std::string_view::npos);
    Check(name.empty() || input.find("soundfile=" + std::string(name)) != std::string_view::npos);

    const std::string written = EncodeSettings(first);
    const std::string expected = "sortby=" + std::to_string(first.sortby) +
                                 "\r\nsoundfile=" + std::string(name) +
                                 "\r\nsoundenabled=" + std::to_string(first.SoundEnabled) + "\r\n";
    Check(written == expected);

    ConfigDataStruct second;
    ApplySettings(written, &second);
    CheckValid(second);
    Check(second.sortby == first.sortby && second.SoundEnabled == first.SoundEnabled);
    Check(std::memcmp(second.SoundFile, first.SoundFile, sizeof first.SoundFile) == 0);
    return 0;
}
