#include "window/file_dialog.h"

#include "services/program_settings.h"
#include "window/modal_scope.h"
#include "window/screen_fit.h"
#include "window/window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The folder of the file last chosen, in the program's own settings.
const char kLastFolderKey[] = "Files/LastFolder";

// The folder last used while it is still there, else the user's home: never the working
// directory, which is the program's data directory, a hidden folder of the user's.
QString StartFolder() {
    const QString last = ProgramSetting(kLastFolderKey).toString();
    if (!last.isEmpty() && QDir::isAbsolutePath(last) && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

// Shows dialog over parent, fitting the screen, and counts it as a modal window: a platform's
// own dialog may leave no modal window here. Whether the user accepted a choice.
bool RunFileDialog(QFileDialog* dialog, QWidget* parent) {
    // Its own size is about 620 x 410, more than a small screen at twice the scale holds.
    FitOnScreenOver(dialog, parent);
    int result = 0;
    {
        ModalScope modal;
        result = dialog->exec();
    }
    return result == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
}

QWidget* DialogParent(TWindow* owner) {
    return owner && owner->Widget() ? owner->Widget()->window() : QApplication::activeWindow();
}

} // namespace

std::string AskFileName(TWindow* owner, const char* caption, const char* filter, bool for_saving,
                        const char* suggested_name) {
    QWidget* parent = DialogParent(owner);
    // A dialog of our own rather than the static helpers, so that the dialog is a modal window
    // of this program wherever the platform has no native one.
    QFileDialog dialog(parent, QString::fromUtf8(caption));
    dialog.setNameFilter(QString::fromUtf8(filter));
    dialog.setAcceptMode(for_saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(for_saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDirectory(StartFolder());
    if (for_saving)
        dialog.setDefaultSuffix("ics");
    if (for_saving && suggested_name && *suggested_name)
        dialog.selectFile(QString::fromUtf8(suggested_name));
    if (!RunFileDialog(&dialog, parent))
        return {};
    const QString chosen = dialog.selectedFiles().front();
    // A folder that cannot be remembered is no reason to refuse the file.
    SetProgramSetting(kLastFolderKey, QFileInfo(chosen).absolutePath());
    return QFile::encodeName(chosen).toStdString();
}

std::string AskFolderName(TWindow* owner, const char* caption, const std::string& start_folder) {
    QWidget* parent = DialogParent(owner);
    QFileDialog dialog(parent, QString::fromUtf8(caption));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    const QString start = QFile::decodeName(QByteArray::fromStdString(start_folder));
    dialog.setDirectory(!start.isEmpty() && QDir::isAbsolutePath(start) && QFileInfo(start).isDir()
                            ? start
                            : StartFolder());
    if (!RunFileDialog(&dialog, parent))
        return {};
    const QString chosen =
        QDir::cleanPath(QFileInfo(dialog.selectedFiles().front()).absoluteFilePath());
    return QFile::encodeName(chosen).toStdString();
}
