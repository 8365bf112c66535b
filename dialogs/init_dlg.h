#pragma once

#include "window/dialog.h"

#include <cstdint>

class Events;
class HolidayClass;
class THolidayDlg;
class TEdit;
class TGroupBox;
class TRadioButton;
struct ConfigDataStruct;
struct TInitTransfer;

// The reminder window: a modeless dialog that fills the main frame, with the sorted list of
// what is due, the choice between Show Upcoming and Show All, and the program's commands.
// It owns no data; the application's objects are lent to it.
class TInitDlg : public TDialog {
public:
    // The message the idle processing sends when the date has changed.
    static constexpr unsigned kDateChangedMessage = 200;

    TInitDlg(const char* name, Events* events, TInitTransfer* inittransfer, HolidayClass* H,
             ConfigDataStruct* ConfigData);

    void SetupWindow() override;

    // Refills the list from the current state of the events and holidays.
    void FillInitListBox();
    long UpdateListBox(unsigned wparam, long lparam);

    void CmShow();
    void CmEditButton();
    void CmMainHolidays();
    void CmDeleteOld();
    void CmOptions();
    // File, Import Calendar and File, Export Calendar.
    void CmImportCalendar();
    void CmExportCalendar();
    void CmQuitButton();
    // Help on this window, the help's contents (also F1), how to use help, and the About box.
    void CmHelp();
    void CmHelpIndex();
    void CmHelpHelp();
    void CmAbout();
    // Switches starting at login on or off: the check mark of Setup, Start at Login.
    void CmStartAtLogin();

    TListBox* initlistbox;
    THolidayDlg* HolidayDialog = nullptr;
    TRadioButton* ShowSomeRB;
    TRadioButton* ShowAllRB;
    TGroupBox* groupbox;
    TInitTransfer* inittransfer;
    Events* events;
    HolidayClass* Init_Holidays;
    TEdit* curdateedit;
    ConfigDataStruct* ConfigData;
    int show_all = 0;
    unsigned Tabs[6] = {};
    unsigned DlgWidthUnits = 0;

private:
    // Works out again what is due today, events and holidays alike.
    void Recompute();
};
