/*
 * Runs the holiday setup on a table of holidays that is lent to it. The constructor ties each
 * control to a field of the transfer buffer and fills that buffer from the table, and from then on
 * the handlers work on the controls and the records directly. A line's index in the list is also
 * its record's index in the table, and the handlers rely on this. A change to the switch or the
 * days goes from the control into the selected record, and that record's line is then rebuilt.
 */
#include "dialogs/holiday_dlg.h"

#include "core/crt.h"
#include "dialogs/common_commands.h"
#include "help/help.h"
#include "holidays/holidays.h"
#include "window/controls.h"

#include <algorithm>
#include <cstring>

namespace {

enum : int {
    kEnabledCheck = 103,
    kDaysEdit = 104,
    kHolidayList = 105,
    kDescriptionEdit = 106,
    kHelpButton = 998,
};

// The help topic of the holiday setup.
constexpr unsigned long kHelpContext = 9;

// Two characters can be typed into the days edit; the limit counts the terminator.
constexpr int kDaysTyped = 3;

// The list's tab stops, in quarters of a dialog base unit: under the "Days" and the
// "Enabled" headers.
constexpr unsigned kTabUnits[2] = {52, 64};

} // namespace

THolidayDlg::THolidayDlg(TWindow* Wparent, const char* title, HolidayClass* H)
    : TDialog(Wparent, title), H_Holidays(H) {
    holiday_listbox = MakeListBox(kHolidayList);
    Transfer(holiday_listbox, &holidaytransfer.lboxdata);
    enabled_checkbox = MakeCheckBox(kEnabledCheck);
    Transfer(enabled_checkbox, &holidaytransfer.enabled);
    days_edit = MakeEdit(kDaysEdit, sizeof holidaytransfer.notify_days);
    Transfer(days_edit, holidaytransfer.notify_days);
    desc_edit = MakeEdit(kDescriptionEdit, sizeof holidaytransfer.desc);
    Transfer(desc_edit, holidaytransfer.desc);
    FillHolidayTransfer();

    OnNotify(kHolidayList, LBN_SELCHANGE, [this] { CmSelect_Holiday(); });
    OnNotify(kHolidayList, LBN_DBLCLK, [this] { CmClick_Holiday(); });
    OnCommand(kEnabledCheck, [this] { CmSelect_Enable(); });
    OnNotify(kDaysEdit, EN_KILLFOCUS, [this] { CmUpdate_Days_Edit(); });
    OnCommand(kHelpButton, [this] { CmHelp(); });
}

void THolidayDlg::CmHelp() {
    ShowHelp(this, HELP_CONTEXT, kHelpContext);
}

// Cuts from the end, so inner blanks stay: "New Year  " becomes "New Year". A text of blanks alone
// becomes empty, where the test of n stops the loop before it reads in front of the text.
char* THolidayDlg::strconcat(char* tempstr) {
    std::size_t n = std::strlen(tempstr);
    while (n > 0 && tempstr[n - 1] == ' ')
        tempstr[--n] = '\0';
    return tempstr;
}

std::string THolidayDlg::ListLine(int i, std::string* spoken) {
    strconcat(H_Holidays->Holidays[i].name);
    return H_Holidays->MakeSetupLine(i, spoken);
}

void THolidayDlg::FillHolidayTransfer() {
    THolidayTransfer& t = holidaytransfer;
    t.lboxdata.Clear();
    // The count is held between 0 and the table's capacity, so a wrong count cannot lead the loop
    // outside the records.
    const int count = std::clamp(H_Holidays->num_holidays, 0, HolidayClass::kCapacity);
    for (int i = 0; i < count; ++i) {
        std::string spoken;
        const std::string line = ListLine(i, &spoken);
        t.lboxdata.AddLine(line, spoken, i == 0);
    }
    if (count == 0)
        return;
    // The fields start with record 0 because its line is the one added as selected; the two must
    // agree.
    const Holiday& first = H_Holidays->Holidays[0];
    t.enabled = first.enabled ? 1 : 0;
    ItoA(first.notify_days, t.notify_days, sizeof t.notify_days);
    CopyText(t.desc, TextOf(first.description));
}

void THolidayDlg::SetupWindow() {
    TDialog::SetupWindow();
    days_edit->LimitTyping(kDaysTyped);
    DlgWidthUnits = DialogWidthUnits();
    SetListTabStops(holiday_listbox, DlgWidthUnits, kTabUnits, Tabs);
    CentreOverParent();
}

int THolidayDlg::Selected() const {
    const int i = holiday_listbox->GetSelIndex();
    // A negative index, meaning no selection, is below the count and passes through, so callers
    // need only test for less than 0. With 5 holidays, index 4 is returned and 5 gives -1.
    return i < std::min(H_Holidays->num_holidays, HolidayClass::kCapacity) ? i : -1;
}

void THolidayDlg::UpdateListItem(int selected_item) {
    std::string spoken;
    const std::string line = ListLine(selected_item, &spoken);
    // The new line goes in at the index the old one had, which keeps lines and records in step.
    holiday_listbox->DeleteString(selected_item);
    holiday_listbox->InsertString(line, selected_item, spoken);
    holiday_listbox->SetSelIndex(selected_item);
}

void THolidayDlg::CmSelect_Holiday() {
    const int i = Selected();
    if (i < 0)
        return;
    const Holiday& h = H_Holidays->Holidays[i];
    enabled_checkbox->SetCheck(h.enabled ? TCheckBox::BF_CHECKED : TCheckBox::BF_UNCHECKED);
    char days[7];
    ItoA(h.notify_days, days, sizeof days);
    days_edit->SetText(days);
    desc_edit->SetText(std::string(TextOf(h.description)));
}

void THolidayDlg::SetEnabled(int i) {
    H_Holidays->Holidays[i].enabled = enabled_checkbox->GetCheck() == TCheckBox::BF_CHECKED ? 1 : 0;
    UpdateListItem(i);
}

void THolidayDlg::CmClick_Holiday() {
    const int i = Selected();
    if (i < 0)
        return;
    // The box is flipped first because SetEnabled copies its state into the record.
    enabled_checkbox->SetCheck(enabled_checkbox->GetCheck() == TCheckBox::BF_CHECKED
                                   ? TCheckBox::BF_UNCHECKED
                                   : TCheckBox::BF_CHECKED);
    SetEnabled(i);
}

void THolidayDlg::CmSelect_Enable() {
    const int i = Selected();
    if (i < 0)
        return;
    SetEnabled(i);
}

// The number goes to whichever line is selected when this runs, so it must run before the
// selection moves to another holiday.
void THolidayDlg::CmUpdate_Days_Edit() {
    const int i = Selected();
    if (i < 0)
        return;
    Holiday& h = H_Holidays->Holidays[i];
    // The whole text: a number of three digits or more that the edit was given stays as it
    // is when the user leaves it unchanged.
    const std::int16_t temp_num = AtoI16(days_edit->GetText());
    // Text that converts to 0 is refused and the record's number is shown again: with 7 stored,
    // "0" turns back into 7, while "12" is stored.
    if (temp_num != 0) {
        h.notify_days = temp_num;
    } else {
        char days[7];
        ItoA(h.notify_days, days, sizeof days);
        days_edit->SetText(days);
    }
    UpdateListItem(i);
}

void THolidayDlg::CmOk() {
    // This comes before the base class ends the dialog, as it reads the edit and the list. If
    // leaving the edit has already stored the number, storing it again changes nothing.
    CmUpdate_Days_Edit();
    TDialog::CmOk();
}
