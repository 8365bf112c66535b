#pragma once

// Our help engine: one help window of its own beside the program, reached the way the old
// platform's help engine was, by naming a help file, a command and a datum.
//
// A request returns at once: the window opens (or changes topic) once the program's loop
// runs again. The window is modeless and never blocks the window that asked; it stays
// usable beside a modal dialog that asks for help. Every request reuses the one window.

class TWindow;
class QWidget;

// Help commands.
enum : unsigned {
    HELP_CONTEXT = 1,    // the topic mapped to the context number given as the datum
    HELP_QUIT = 2,       // closes the help window
    HELP_INDEX = 3,      // the contents of the file
    HELP_HELPONHELP = 4, // how to use help
};

// Asks the help engine for help from `window` (the one that asks; may be null) on the help
// file `file`. A bare name ("quillane.hlp") is looked for in the working directory, then in
// the installed data folder, then beside the program; a name with a directory is taken as
// it is. A missing file or topic shows a "not found" page, a file that is no regular file or
// is over 4 MB a "cannot be read" page; a topic is shown up to a bound, and its pictures only
// from the help file's own folder. False only for a null file name or a command the engine
// does not know; nothing is checked before the window shows.
bool WinHelp(TWindow* window, const char* file, unsigned command, unsigned long data);

// The help window, once a request has made it; null before the first one (and after
// HELP_QUIT has been served). For tests and benchmarks.
QWidget* HelpWindow();
