// The program's entry point. The arguments are not used.

#include "services/sound/sound.h"
#include "shell/quillane.h"

int main(int argc, char* argv[]) {
    const int status = OwlMain(argc, argv);
    // A sound still playing stops with the program.
    CloseSoundDevice();
    return status;
}
