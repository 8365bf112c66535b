#pragma once

// The whole program, started for a benchmark in a directory of its own on count generated
// yearly birthdays (bench/make_birthdays), with the holiday table copied in and quillane.ini
// written when they are given.

#include "dialogs/init_dlg.h"
#include "run_program.h"
#include "shell/quillane.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

struct StartedProgram {
    std::filesystem::path dir;
    std::unique_ptr<TquillaneApp> app;

    // make_birthdays is the generator's path; holidays, if not empty, a holidays.dat to use;
    // ini, if not empty, the text of quillane.ini.
    StartedProgram(const char* make_birthdays, int count, const std::string& holidays = {},
                   const std::string& ini = {}) {
        char pattern[] = "/tmp/qwin.XXXXXX";
        dir = ::mkdtemp(pattern);
        if (RunProgram(make_birthdays, {std::to_string(count), dir.string()}).status != 0)
            std::exit(1);
        if (!holidays.empty())
            std::filesystem::copy_file(holidays, dir / "holidays.dat");
        if (!ini.empty())
            std::ofstream(dir / "quillane.ini", std::ios::binary) << ini;
        std::filesystem::current_path(dir);
        app = std::make_unique<TquillaneApp>();
        app->InitApplication();
        app->InitInstance();
        QApplication::processEvents();
    }
    ~StartedProgram() {
        app.reset();
        std::filesystem::current_path("/");
        std::filesystem::remove_all(dir);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    TInitDlg* Window() const { return static_cast<TInitDlg*>(app->mainwin); }
};
