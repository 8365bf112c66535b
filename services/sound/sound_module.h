#pragma once

// The sound call as a module of its own, loaded when the program first needs a sound: the
// media libraries (SDL2, SDL2_mixer and the decoders and sound servers they bring) are many,
// and loading them would cost every start. The module hands out its calls in one table.

struct QuillaneSoundCalls {
    int version; // kQuillaneSoundCallsVersion
    bool (*play)(const char* file_name, unsigned flags);
    void (*open_device)();
    void (*close_device)();
};

constexpr int kQuillaneSoundCallsVersion = 1;

// The module's one exported symbol, by this name.
#define QUILLANE_SOUND_ENTRY "quillane_sound_calls"
extern "C" const QuillaneSoundCalls* quillane_sound_calls();
