// The program's entry point. The arguments are not used.

#include "shell/quillane.h"

int main(int argc, char* argv[]) {
    return OwlMain(argc, argv);
}
