// Preloaded (LD_PRELOAD) by bench/time_to_shown into the programs it times: notes the moment a
// program first asks its Qt event loop to end (QCoreApplication::quit), by writing "quit" to
// the descriptor that TIME_TO_SHOWN_FD names, and then ends the loop as asked.
//
// Under QUILLANE_QUIT_WHEN_SHOWN the program and bench/bare_qt ask at their loop's first turn
// after their window is shown, so this moment is the window shown; the tear-down and the exit
// that follow are not in it. The programs themselves know nothing of the measurement.

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {
using QuitFunction = void (*)();
}

// QCoreApplication::quit(), a static member taking nothing, by its mangled name: the shim
// needs no Qt headers and takes the place of Qt's own definition for the programs' calls.
extern "C" __attribute__((visibility("default"))) void _ZN16QCoreApplication4quitEv() {
    static bool said = false;
    if (!said) {
        said = true;
        if (const char* fd_name = std::getenv("TIME_TO_SHOWN_FD")) {
            const int fd = std::atoi(fd_name);
            (void)!::write(fd, "quit\n", 5);
            ::close(fd);
        }
    }
    static const auto real =
        reinterpret_cast<QuitFunction>(::dlvsym(RTLD_NEXT, "_ZN16QCoreApplication4quitEv", "Qt_6"));
    if (real)
        real();
    else
        std::abort(); // not a Qt 6 program: nothing would end its loop
}
