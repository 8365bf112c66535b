// The program's entry point; OwlMain reads the arguments (--help, --version).

#include "services/sound/sound.h"
#include "shell/quillane.h"

int main(int argc, char* argv[]) {
    const int status = OwlMain(argc, argv);
    // A sound still playing stops with the program.
    CloseSoundDevice();
    return status;
}
