#include "dialogs/calendar_folder_dlg.h"

#include "services/calendar_folder_setting.h"
#include "services/program_settings.h"
#include "window/controls.h"
#include "window/file_dialog.h"
#include "window/screen_fit.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

enum : int {
    kFolderText = 101,
    kChooseButton = 103,
    kNoneButton = 104,
    kStateText = 105,
};

// A box shows the first lines of what it is told; the rest is counted.
constexpr int kMostNoticeLines = 24;

QString FirstLines(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= kMostNoticeLines + 1)
        return text;
    return lines.mid(0, kMostNoticeLines).join(QLatin1Char('\n')) +
           QStringLiteral("\n... and %1 more.").arg(lines.size() - kMostNoticeLines);
}

// A notice stays while the user works on: beside the window it serves where the screen has
// room, else over it but clear of its title and menu bars.
void PlaceNotice(QMessageBox* box, QWidget* window) {
    const QRect room = AvailableArea(window);
    if (room.isEmpty())
        return;
    box->adjustSize();
    const QSize size = box->frameGeometry().size();
    const QRect outer = window->frameGeometry();
    std::vector<QRect> keep_clear;
    if (const int title = window->geometry().top() - outer.top(); title > 0)
        keep_clear.emplace_back(outer.left(), outer.top(), outer.width(), title);
    if (const auto* bar = window->findChild<QMenuBar*>(); bar && bar->isVisible())
        keep_clear.emplace_back(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    box->move(PlaceBeside(size, {size}, {size}, outer, keep_clear, room).topLeft());
}

} // namespace

TCalendarFolderDlg::TCalendarFolderDlg(TWindow* parent, std::string folder)
    : TDialog(parent, "CALENDAR_FOLDER_DIALOG"), folder_(std::move(folder)) {
    folder_text_ = MakeEdit(kFolderText, 0);
    state_text_ = MakeStatic(kStateText);
    choose_button_ = MakeButton(kChooseButton);
    none_button_ = MakeButton(kNoneButton);
    OnCommand(kChooseButton, [this] { CmChoose(); });
    OnCommand(kNoneButton, [this] { CmNone(); });
}

void TCalendarFolderDlg::SetupWindow() {
    TDialog::SetupWindow();
    if (QWidget* none = none_button_->Widget())
        none->setAccessibleDescription(QStringLiteral("Switches the calendar folder off"));
    if (QWidget* choose = choose_button_->Widget())
        choose->setAccessibleDescription(QStringLiteral("Chooses the calendar folder"));
    ShowFolder();
    CentreOverParent();
}

void TCalendarFolderDlg::ShowFolder() {
    const bool on = !folder_.empty();
    folder_text_->SetTextUtf8(
        on ? QFile::decodeName(QByteArray::fromStdString(folder_)).toStdString() : "None");
    const char* state =
        on ? "Each event is kept there as an iCalendar file." : "Off: no iCalendar files are kept.";
    state_text_->SetText(state);
    // Heard as the dialog opens and whenever it changes, with the folder itself.
    if (QWidget* surface = Widget())
        surface->setAccessibleDescription(QString::fromUtf8(state));
    // Leaving None with the focus would leave it nowhere.
    QWidget* none = none_button_->Widget();
    if (!on && none && none->window()->focusWidget() == none)
        choose_button_->SetFocus();
    none_button_->Enable(on);
}

void TCalendarFolderDlg::Keep(const std::string& folder) {
    if (SetCalendarFolderSetting(folder)) {
        folder_ = folder;
        ShowFolder();
        return;
    }
    const std::string path = ProgramSettingsPath();
    char text[300];
    std::snprintf(text, sizeof text, "Problem writing to file : %s",
                  path.empty() ? "quillane/quillane.conf" : path.c_str());
    MessageBox(text, "Error", MB_OK);
}

void TCalendarFolderDlg::CmChoose() {
    const std::string chosen = AskFolderName(this, "Choose Calendar Folder", folder_);
    if (chosen.empty() || chosen == folder_)
        return;
    // Its files are written there at every save: a folder that takes none is no choice.
    if (::access(chosen.c_str(), W_OK | X_OK) != 0) {
        MessageBox("Quillane cannot write in that folder: choose another.", "Calendar Folder",
                   MB_OK);
        return;
    }
    Keep(chosen);
}

void TCalendarFolderDlg::CmNone() {
    if (!folder_.empty())
        Keep({});
}

void ShowCalendarFolderNotice(TWindow* owner, const std::string& text) {
    if (text.empty())
        return;
    static QPointer<QMessageBox> open;
    QString shown = QString::fromUtf8(text);
    // One closed is gone once the loop deletes it; until then it is not reused.
    if (open && open->isVisible()) {
        shown = open->property("told").toString() + QStringLiteral("\n\n") + shown;
    } else {
        QWidget* parent = owner && owner->Widget() ? owner->Widget()->window() : nullptr;
        open = new QMessageBox(parent);
        // A message box is modal of itself: this one lets the window and the watch go on.
        open->setModal(false);
        open->setWindowModality(Qt::NonModal);
        open->setAttribute(Qt::WA_DeleteOnClose);
        open->setIcon(QMessageBox::NoIcon);
        open->setWindowTitle(QStringLiteral("Calendar Folder"));
        open->setTextFormat(Qt::PlainText);
        open->setStandardButtons(QMessageBox::Ok);
        open->setEscapeButton(QMessageBox::Ok);
    }
    open->setProperty("told", shown);
    open->setText(FirstLines(shown));
    WideEnoughForTitle(open);
    if (QWidget* parent = open->parentWidget())
        PlaceNotice(open, parent);
    open->show();
    open->raise();
    open->activateWindow();
}
