#include "dialogs/init_dlg.h"

#include "core/crt.h"
#include "dialogs/calendar_commands.h"
#include "dialogs/common_commands.h"
#include "dialogs/holiday_dlg.h"
#include "dialogs/main_dlg.h"
#include "dialogs/options_dlg.h"
#include "events/events.h"
#include "help/help.h"
#include "holidays/holidays.h"
#include "reminders/reminder_list.h"
#include "services/autostart.h"
#include "settings/settings.h"
#include "window/controls.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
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
    kOptionsMenu = 101, // a menu command; the list's 101 only notifies
    kHolidaysButton = 301,
    kHolidaysMenu = 105,
    kHelpButton = 998,
    kHelpIndexMenu = 24341, // also F1, through the frame's accelerators
    kHelpHelpMenu = 24345,
    kAboutMenu = 24346,
    kAboutButton = 109, // hidden
    kStartAtLoginMenu = 110,
    kImportCalendarMenu = 120,
    kExportCalendarMenu = 121,
};

// The help topic of this window.
constexpr unsigned long kHelpContext = 2;

// The Show choice, at the right end below the list, keeps to the right edge when the window
// is made larger; the buttons left of it keep to the left.
constexpr int kRightOfButtons = 220;

// The headings over the list's columns: date, weekday, name, age, type and days left.
constexpr TDialog::ColumnHeading kHeadings[] = {
    {"Date", 0}, {"Name", 2}, {"Age", 3}, {"Type", 4}, {"Days Left", 5}};

} // namespace

TInitDlg::TInitDlg(const char* name, Events* event_list, TInitTransfer* transfer, HolidayClass* H,
                   ConfigDataStruct* config)
    : TDialog(nullptr, name), inittransfer(transfer), events(event_list), Init_Holidays(H),
      ConfigData(config) {
    SetResizable("MainWindow", kReminderList, kRightOfButtons);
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
    OnCommand(kOptionsMenu, [this] { CmOptions(); });
    OnCommand(kHolidaysButton, [this] { CmMainHolidays(); });
    OnCommand(kHolidaysMenu, [this] { CmMainHolidays(); });
    OnCommand(kShowUpcoming, [this] { CmShow(); });
    OnCommand(kShowAll, [this] { CmShow(); });
    OnCommand(kHelpButton, [this] { CmHelp(); });
    OnCommand(kHelpIndexMenu, [this] { CmHelpIndex(); });
    OnCommand(kHelpHelpMenu, [this] { CmHelpHelp(); });
    OnCommand(kAboutMenu, [this] { CmAbout(); });
    OnCommand(kAboutButton, [this] { CmAbout(); });
    OnCommand(kStartAtLoginMenu, [this] { CmStartAtLogin(); });
    OnCheckState(kStartAtLoginMenu, [] { return StartsAtLogin(); });
    OnCommand(kImportCalendarMenu, [this] { CmImportCalendar(); });
    OnCommand(kExportCalendarMenu, [this] { CmExportCalendar(); });
    // Enter and Escape close the window as Quit does.
    OnCommand(IDOK, [this] { CmQuitButton(); });
    OnCommand(IDCANCEL, [this] { CmQuitButton(); });
    OnMessage(kDateChangedMessage,
              [this](unsigned wparam, long lparam) { return UpdateListBox(wparam, lparam); });
}

void TInitDlg::SetupWindow() {
    TDialog::SetupWindow();
    // The list holds the first lines now, and this window never reads them back into the
    // buffer; its copy would keep every line due at start-up twice for the whole run.
    inittransfer->lboxdata = TListBoxData{};
    DlgWidthUnits = DialogWidthUnits();
    show_all = 0;
    SetListTabStops(initlistbox, DlgWidthUnits, kReminderTabUnits, Tabs);
    PlaceColumnHeadings(kReminderList, kHeadings);
}

void TInitDlg::Recompute() {
    CheckDates(events, show_all);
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
    Recompute();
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
    Recompute();
    FillInitListBox();
}

void TInitDlg::CmEditButton() {
    if (events->file_not_found) {
        // There but unreadable (a directory, a FIFO, no permission): it is never replaced,
        // so it is not created either.
        if (events->eventsfile && events->eventsfile->write_refused)
            MessageBox("File : events.dat exists but cannot be read, so it will not be changed.  "
                       "Events added now are kept only until Quillane ends.",
                       "Events", MB_OK);
        else
            MessageBox("file : events.dat not found, creating new file.  Be sure Working "
                       "Directory is set as Quillane install directory",
                       "Events", MB_OK);
        events->file_not_found = 0;
    }
    {
        TMainDlg dialog(this, "maindialog", events, ConfigData);
        dialog.Execute();
    }
    Recompute();
    FillInitListBox();
}

void TInitDlg::CmMainHolidays() {
    if (Init_Holidays->num_holidays == 0) {
        MessageBox("File : holidays.dat not found. (Be sure Working Directory is set as Quillane "
                   "install directory)",
                   "Holidays", MB_OK);
        return;
    }
    // Cancel brings the table back from holidays.dat. Should the file have gone or become
    // unreadable meanwhile, the table comes back from this copy instead: the user's holidays
    // never vanish because Cancel was pressed.
    const int opened_count = std::min(Init_Holidays->num_holidays, int{HolidayClass::kCapacity});
    const std::vector<Holiday> opened(Init_Holidays->Holidays.get(),
                                      Init_Holidays->Holidays.get() + opened_count);
    auto dialog = std::make_unique<THolidayDlg>(this, "HOLIDAY_DIALOG", Init_Holidays);
    HolidayDialog = dialog.get();
    if (dialog->Execute() == IDOK) {
        // The changes stay in the table all the same; the next successful save keeps them.
        if (!Init_Holidays->SaveFile())
            MessageBox(WriteFailureText("holidays.dat", *Init_Holidays).c_str(), "Error", MB_OK);
        if (Init_Holidays->merged_elsewhere)
            TellMergedChanges(this, "holidays.dat");
        Init_Holidays->CheckDates(show_all);
        FillInitListBox();
    } else {
        Init_Holidays->ReadFile();
        if (Init_Holidays->num_holidays == 0) {
            std::copy(opened.begin(), opened.end(), Init_Holidays->Holidays.get());
            Init_Holidays->num_holidays = opened_count;
        }
    }
    HolidayDialog = nullptr;
}

void TInitDlg::CmImportCalendar() {
    // With the calendar folder on, an item the program wrote there updates its event.
    if (!ImportCalendarCommand(this, events, CalendarFolderInUse()))
        return;
    Recompute();
    FillInitListBox();
}

void TInitDlg::CmExportCalendar() {
    ExportCalendarCommand(this, *events, Init_Holidays);
}

void TInitDlg::CmDeleteOld() {
    if (!ConfirmDeleteOld(this, events))
        return;
    // The holidays too: after a Cancel in the holiday setup the table holds the results as
    // last saved, which may still show a holiday switched off since.
    Recompute();
    FillInitListBox();
    if (SaveEvents(this, events)) {
        Recompute();
        FillInitListBox();
    }
}

void TInitDlg::CmOptions() {
    TOptionTransfer transfer;
    transfer.soundenabled = static_cast<std::uint16_t>(ConfigData->SoundEnabled);
    CopyText(transfer.soundfilename, TextOf(ConfigData->SoundFile));
    TOptionsDlg dialog(this, "OPTIONS_DIALOG", &transfer);
    if (dialog.Execute() != IDOK)
        return;
    ConfigData->SoundEnabled = static_cast<std::int16_t>(transfer.soundenabled);
    CopyText(ConfigData->SoundFile, TextOf(transfer.soundfilename));
    // Written even when nothing changed. The start-up sound is not armed again by this.
    if (!Write_ini(ConfigData))
        MessageBox(WriteFailureText("quillane.ini", *ConfigData).c_str(), "Error", MB_OK);
    if (ConfigData->merged_elsewhere)
        TellMergedChanges(this, "quillane.ini");
}

void TInitDlg::CmHelp() {
    ShowHelp(this, HELP_CONTEXT, kHelpContext);
}

void TInitDlg::CmHelpIndex() {
    ShowHelp(this, HELP_INDEX);
}

void TInitDlg::CmHelpHelp() {
    ShowHelp(this, HELP_HELPONHELP);
}

void TInitDlg::CmAbout() {
    TDialog dialog(this, "ABOUT_DIALOG");
    dialog.Execute();
}

void TInitDlg::CmStartAtLogin() {
    const bool on = !StartsAtLogin();
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    if (SetStartAtLogin(on, ThisProgramFile(), error ? std::string() : here))
        return;
    const std::string path = AutostartEntryPath();
    char text[300];
    std::snprintf(text, sizeof text, "Problem %s file : %s", on ? "writing to" : "removing",
                  path.empty() ? "autostart/quillane.desktop" : path.c_str());
    MessageBox(text, "Error", MB_OK);
}

void TInitDlg::CmQuitButton() {
    CloseWindow(IDCANCEL);
}
