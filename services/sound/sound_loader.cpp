// The sound call for the program: the same calls as sound.cpp, served by the sound module,
// which is loaded at the first of them. The module is looked for beside the program (in a
// build) and then in the installed library folder, both found from the program's own file.
// Without it nothing plays: every sound fails as with no audio device.

#include "services/sound/sound.h"
#include "services/sound/sound_module.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace {

const char kModuleName[] = "libquillane-sound.so";

const QuillaneSoundCalls* LoadModule() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return nullptr;
    const std::filesystem::path here = self.parent_path();
    std::string reasons;
    for (const std::filesystem::path& path :
         {here / kModuleName, here / QUILLANE_SOUND_MODULE_FROM_BIN / kModuleName}) {
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            reasons += ::dlerror();
            reasons += '\n';
            continue;
        }
        using Entry = const QuillaneSoundCalls* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(module, QUILLANE_SOUND_ENTRY));
        const QuillaneSoundCalls* calls = entry ? entry() : nullptr;
        if (calls && calls->version == kQuillaneSoundCallsVersion)
            return calls; // kept loaded to the end of the process
        reasons += path.string() + ": not this program's sound module\n";
    }
    std::fprintf(stderr, "quillane: no sound: the sound module %s was not found%s%s", kModuleName,
                 reasons.empty() ? "\n" : ":\n", reasons.c_str());
    return nullptr;
}

std::atomic<const QuillaneSoundCalls*> loaded{nullptr};

// Loads the module at the first call that needs it.
const QuillaneSoundCalls* Calls() {
    static std::once_flag once;
    std::call_once(once, [] { loaded = LoadModule(); });
    return loaded;
}

} // namespace

bool sndPlaySound(const char* file_name, unsigned flags) {
    const QuillaneSoundCalls* calls = Calls();
    return calls && calls->play(file_name, flags);
}

void OpenSoundDevice() {
    if (const QuillaneSoundCalls* calls = Calls())
        calls->open_device();
}

// Nothing to close unless the module was loaded: closing never loads it.
void CloseSoundDevice() {
    if (const QuillaneSoundCalls* calls = loaded)
        calls->close_device();
}
