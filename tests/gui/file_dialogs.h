#pragma once

// The program's file dialogs as a test sees and answers them: what a dialog showed when it
// opened (its folder, its file types), and a file chosen as a user types its name.

#include "gui/modal_answerer.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include <functional>
#include <string>

// What the file dialog that opened showed.
struct FileDialogSeen {
    bool shown = false; // a file dialog was answered (not another kind of window)
    bool saving = false;
    std::string folder;  // the folder it opened in
    std::string filter;  // the file types chosen in it at first
    std::string caption; // its title
};

// Answers the next modal window, which must be a file dialog: looks at it (also, when given,
// runs with it open) and answers it with path, or cancels it for an empty path. The path is
// typed into the file name box, as a user types it: QFileDialog::selectFile leaves a box that
// has the focus as it is, and whether the box has taken it by then depends on the machine's
// load. A window of another kind is closed; a dialog that does not take the answer is
// cancelled and the test fails, rather than waiting.
inline void AnswerNextFileDialog(const std::string& path, FileDialogSeen* seen,
                                 std::function<void(QFileDialog*)> also = {}) {
    AnswerNextModal([=](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) {
            window->close();
            return;
        }
        seen->shown = true;
        seen->saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        seen->folder = dialog->directory().absolutePath().toStdString();
        seen->filter = dialog->selectedNameFilter().toStdString();
        seen->caption = dialog->windowTitle().toStdString();
        if (also)
            also(dialog);
        if (path.empty()) {
            dialog->reject();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            ADD_FAILURE() << "the file dialog has no file name box";
            dialog->reject();
            return;
        }
        name->setText(QString::fromStdString(path));
        if (!ClickButton(dialog, seen->saving ? "Save" : "Open")) {
            ADD_FAILURE() << "the file dialog does not take " << path;
            dialog->reject();
        }
    });
}
