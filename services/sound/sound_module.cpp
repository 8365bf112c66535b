// The sound module's entry: the sound call of sound.cpp, exported as one table.

#include "services/sound/sound_module.h"

#include "services/sound/sound.h"

extern "C" __attribute__((visibility("default"))) const QuillaneSoundCalls* quillane_sound_calls() {
    static const QuillaneSoundCalls calls = {kQuillaneSoundCallsVersion, sndPlaySound,
                                             OpenSoundDevice, CloseSoundDevice};
    return &calls;
}
