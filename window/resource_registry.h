#pragma once

// The program's resources (dialog templates, menus, accelerator tables, pictures) as the
// windows ask for them. They are read once, at the first question, from the resource script
// embedded in the program; tests may give a script or a set of their own.
//
// A resource the program needs and cannot have is a fault of the build, not of the user's
// data: a script that does not parse, or a template, menu, accelerator table or picture that
// a window asks for and that is missing, ends the program at once with a message on standard
// error and exit status 1, before any window is shown.

#include "core/resource_set.h"

#include <QIcon>
#include <QString>

#include <string>
#include <string_view>

class ResourceRegistry {
public:
    // The whole set, read from the script on the first call.
    static const ResourceSet& All();

    // What a window asks for; names compare without regard to case. Never null: a missing
    // one ends the program.
    static const DialogTemplate& Dialog(std::string_view name);
    static const MenuTemplate& Menu(std::string_view name);
    static const AcceleratorTable& Accelerators(int id);
    // The picture resources/images/<name>.svg, as recorded in the build.
    static QIcon Image(const QString& name);

    // Replaces the resources by a set already read (tests build their own). Windows made
    // before keep pointers into the old set.
    static void Use(ResourceSet resources);
    // Replaces the script that is read at the next question; origin names it in messages.
    static void UseScript(std::string script, std::string origin);
    // Back to the script embedded in the program.
    static void UseEmbedded();
};

// Ends the program: "quillane: <message>" on standard error, exit status 1. Nothing is
// cleaned up, as the program is in no state to go on.
[[noreturn]] void FailLoudly(const std::string& message);
