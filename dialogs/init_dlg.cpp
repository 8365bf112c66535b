#include "dialogs/init_dlg.h"

#include "dialogs/main_dlg.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "platform/window/controls.h"
#include "shell/reminder_list.h"
#include "shell/settings.h"

#include <vector>

namespace {

enum : int {
    kQuitButton = 300,
    kExitMenu = 103,
    kDeleteOldButton = 306,
    kShowUpcoming = 108,
    kShowAll = 107,
    kReminderList = 101,
    kDateEdit = 104,
    kShowGroup = 105,
    kEventsButton = 302,
    kEventsMenu = 104,
};

} // namespace

TInitDlg::TInitDlg(const char* name, Events* event_list, TInitTransfer* transfer, HolidayClass* H,
                   ConfigDataStruct* config)
    : TDialog(nullptr, name), inittransfer(transfer), events(event_list), Init_Holidays(H),
      ConfigData(config) {
    initlistbox = MakeListBox(kReminderList);
    Transfer(initlistbox, &inittransfer->lboxdata);
    curdateedit = MakeEdit(kDateEdit, 60);
    Transfer(curdateedit, inittransfer->cur_date_text);
    groupbox = MakeGroupBox(kShowGroup);
    ShowSomeRB = MakeRadioButton(kShowUpcoming, groupbox);
    Transfer(ShowSomeRB, &inittransfer->showsome);
    ShowAllRB = MakeRadioButton(kShowAll, groupbox);
    Transfer(ShowAllRB, &inittransfer->showall);

    OnCommand(kQuitButton, [this] { CmQuitButton(); });
    OnCommand(kExitMenu, [this] { CmQuitButton(); });
    OnCommand(kDeleteOldButton, [this] { CmDeleteOld(); });
    OnCommand(kEventsButton, [this] { CmEditButton(); });
    OnCommand(kEventsMenu, [this] { CmEditButton(); });
    OnCommand(kShowUpcoming, [this] { CmShow(); });
    OnCommand(kShowAll, [this] { CmShow(); });
    // Enter and Escape close the window as Quit does.
    OnCommand(IDOK, [this] { CmQuitButton(); });
    OnCommand(IDCANCEL, [this] { CmQuitButton(); });
    OnMessage(kDateChangedMessage,
              [this](unsigned wparam, long lparam) { return UpdateListBox(wparam, lparam); });
}

void TInitDlg::SetupWindow() {
    TDialog::SetupWindow();
    DlgWidthUnits = static_cast<unsigned>(GetDialogBaseUnits() & 0xFFFF) >> 2;
    for (int i = 0; i < 6; ++i)
        Tabs[i] = DlgWidthUnits * kReminderTabUnits[i];
    show_all = 0;
    initlistbox->SetTabStops(std::vector<int>(std::begin(Tabs), std::end(Tabs)));
}

void TInitDlg::Recompute(bool holidays_too) {
    CheckDates(events, show_all);
    if (holidays_too)
        Init_Holidays->CheckDates(show_all);
}

void TInitDlg::FillInitListBox() {
    FillReminderList(*events, *Init_Holidays, initlistbox);
}

long TInitDlg::UpdateListBox(unsigned, long) {
    char text[60];
    MakeLongDate(TDate(), text, sizeof text);
    curdateedit->Clear();
    curdateedit->Insert(text);
    Recompute(true);
    FillInitListBox();
    return 1;
}

void TInitDlg::CmShow() {
    if (ShowAllRB->GetCheck() == TCheckBox::BF_CHECKED) {
        show_all = 1;
        inittransfer->showall = 1;
        inittransfer->showsome = 0;
    } else {
        show_all = 0;
        inittransfer->showall = 0;
        inittransfer->showsome = 1;
    }
    Recompute(true);
    FillInitListBox();
}

void TInitDlg::CmEditButton() {
    if (events->file_not_found) {
        MessageBox("file : events.dat not found, creating new file.  Be sure Working Directory is "
                   "set as Quillane install directory",
                   "Events", MB_OK);
        events->file_not_found = 0;
    }
    {
        TMainDlg dialog(this, "maindialog", events, ConfigData);
        dialog.Execute();
    }
    Recompute(true);
    FillInitListBox();
}

void TInitDlg::CmDeleteOld() {
    if (MessageBox("Quillane is about to delete all Old Events, Continue?", "Warning",
                   MB_OKCANCEL) != IDOK)
        return;
    if (DeleteOld(events) == 0)
        return;
    Recompute(false);
    FillInitListBox();
    if (!events->eventsfile->WriteFile(events))
        MessageBox("Problem writing to file : events.dat  Disk may be full.", "Error", MB_OK);
}

void TInitDlg::CmQuitButton() {
    CloseWindow(IDCANCEL);
}
