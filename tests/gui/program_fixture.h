#pragma once

// The program started in a data directory of its own on a fixed day, driven through its real
// window.

#include "dialogs/init_dlg.h"
#include "shell/quillane.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

class QString;
class QWidget;

// Starts the program in the working directory; true once its window is shown.
[[nodiscard]] bool StartProgram(TquillaneApp& app);

class ProgramTest : public ::testing::Test {
protected:
    explicit ProgramTest(TDate day = TDate(15, 3, 1995)) : today(day) {}

    // Every modal answer a test queued has been used (one left over would answer a later
    // window); then the program ends.
    void TearDown() override;

    // Starts the program on the files in the data directory.
    void Start();
    // And makes its window the active one, as the user's click would.
    void StartActive();

    // Chooses item from the menu bar's menu, as a click on it would (mnemonic marks ignored).
    void ChooseMenuItem(const QString& menu, const QString& item);

    // The main frame and the reminder window in it; the frame is null while none runs.
    QWidget* Frame() const;
    TInitDlg* Window() const { return static_cast<TInitDlg*>(app->mainwin); }

    TempDir dir;
    WorkingDir cwd{dir.path()};
    FixedToday today;
    std::unique_ptr<TquillaneApp> app;
};
