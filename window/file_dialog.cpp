#include "window/file_dialog.h"

#include "window/modal_scope.h"
#include "window/window.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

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
    if (for_saving)
        dialog.setDefaultSuffix("ics");
    if (for_saving && suggested_name && *suggested_name)
        dialog.selectFile(QString::fromUtf8(suggested_name));
    int result = 0;
    {
        // Counted as well as seen: a platform's own dialog may leave no modal window here.
        ModalScope modal;
        result = dialog.exec();
    }
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}
