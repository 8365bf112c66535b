#pragma once

#include "core/list_box.h"
#include "window/dialog.h"

#include <cstdint>
#include <string>

class HolidayClass;
class TCheckBox;
class TEdit;
class TListBox;

// What fills the holiday setup's controls when it opens, in the order the controls are made:
// every holiday's line with the first selected, and the first holiday's switch, notice days
// and description.
struct THolidayTransfer {
    TListBoxData lboxdata;
    std::uint16_t enabled = 0; // 1 checked
    // Room for any notice days a record can hold ("-32768"), though only two characters can
    // be typed: a first holiday with 100 days or more shows its whole number.
    char notify_days[7] = {};
    char desc[51] = {};
};

// The holiday setup: every holiday of the table as one line (name, notice days, and an x
// when switched on), with the selected one's switch, notice days and description below.
// Each change goes straight into the table's record; the caller keeps the table (OK) or
// brings it back as it was (anything else).
class THolidayDlg : public TDialog {
public:
    THolidayDlg(TWindow* Wparent, const char* title, HolidayClass* H);

    void SetupWindow() override;
    // A number typed into the days edit counts when Enter ends the dialog while the edit
    // still has the focus, as leaving the edit would have made it count.
    void CmOk() override;

    void FillHolidayTransfer();
    // Puts the record's line back at its place in the list and selects it.
    void UpdateListItem(int selected_item);
    // Removes the trailing blanks of tempstr in place; returns tempstr.
    static char* strconcat(char* tempstr);

    void CmSelect_Holiday();
    void CmClick_Holiday();
    void CmSelect_Enable();
    void CmUpdate_Days_Edit();
    void CmHelp();

    THolidayTransfer holidaytransfer;
    HolidayClass* H_Holidays;
    TEdit* days_edit;
    TEdit* desc_edit;
    TListBox* holiday_listbox;
    TCheckBox* enabled_checkbox;
    unsigned Tabs[2] = {};
    unsigned DlgWidthUnits = 0;

private:
    // The list line of record i, and into spoken what a screen reader says for it; trims
    // the record's name as it goes.
    std::string ListLine(int i, std::string* spoken);
    // The index of the selected line (and record); -1 when none is selected.
    int Selected() const;
    // Record i switched on or off as the check box now stands, and its line rebuilt.
    void SetEnabled(int i);
};
