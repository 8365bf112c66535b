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

} // namespace

std::string AskFileName(TWindow* owner, const char* caption, const char* filter, bool for_saving,
                        const char* suggested_name) {
    QWidget* parent =
        owner && owner->Widget() ? owner->Widget()->window() : QApplication::activeWindow();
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
    // Its own size is about 620 x 410, more than a small screen at twice the scale holds.
    FitOnScreenOver(&dialog, parent);
    int result = 0;
    {
        // Counted as well as seen: a platform's own dialog may leave no modal window here.
        ModalScope modal;
        result = dialog.exec();
    }
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().front();
    // A folder that cannot be remembered is no reason to refuse the file.
    SetProgramSetting(kLastFolderKey, QFileInfo(chosen).absolutePath());
    return QFile::encodeName(chosen).toStdString();
}
