#include "dialogs/event_dlg.h"

#include "core/crt.h"
#include "core/tdate.h"
#include "dialogs/common_commands.h"
#include "events/event.h"
#include "help/help.h"
#include "window/controls.h"

#include <cstdio>

namespace {

enum : int {
    kMonthEdit = 102,
    kDayEdit = 103,
    kYearEdit = 104,
    kNameEdit = 105,
    kTypeCombo = 106,
    kDaysEdit = 107,
    kDisableCheck = 108,
    kYearlyRadio = 109,
    kMonthlyRadio = 110,
    kOnceRadio = 111,
    kHelpButton = 998,
};

// The help topic of the event entry, for Add and Modify alike.
constexpr unsigned long kHelpContext = 7;

enum : int { kOnce = 1, kMonthly = 2, kYearly = 3 };

} // namespace

TEventDlg::TEventDlg(TWindow* parent, const char* name, Event* event)
    : TDialog(parent, name), CurEvent(event) {
    // What leaving Monthly restores if no other month or year was ever in the fields; the
    // year right-aligned to four places. The bounds only tell the compiler the texts fit.
    const TDate today;
    std::snprintf(tempmonth, sizeof tempmonth, "%u", today.Month() % 100u);
    std::snprintf(tempyear, sizeof tempyear, "%4u", today.Year() % 10000u);

    CurEvent->FillBuffer();
    if (CurEvent->once)
        last_notify_type = kOnce;
    if (CurEvent->monthly)
        last_notify_type = kMonthly;
    if (CurEvent->yearly)
        last_notify_type = kYearly;

    // Made in the order of the transfer buffer's fields; the limits count the terminator.
    TEventTransfer* b = CurEvent->edata;
    month_TEdit = MakeEdit(kMonthEdit, sizeof b->month_edit);
    Transfer(month_TEdit, b->month_edit);
    TEdit* day = MakeEdit(kDayEdit, sizeof b->day_edit);
    Transfer(day, b->day_edit);
    year_TEdit = MakeEdit(kYearEdit, sizeof b->year_edit);
    Transfer(year_TEdit, b->year_edit);
    days_TEdit = MakeEdit(kDaysEdit, sizeof b->days_edit);
    Transfer(days_TEdit, b->days_edit);
    TComboBox* type = MakeComboBox(kTypeCombo, sizeof CurEvent->type);
    Transfer(type, &b->type_combo);
    TEdit* event_name = MakeEdit(kNameEdit, sizeof b->name_edit);
    Transfer(event_name, b->name_edit);
    TCheckBox* disable = MakeCheckBox(kDisableCheck);
    Transfer(disable, &b->check_disable);
    once_button = MakeRadioButton(kOnceRadio);
    Transfer(once_button, &b->radio_once);
    monthly_button = MakeRadioButton(kMonthlyRadio);
    Transfer(monthly_button, &b->radio_monthly);
    yearly_button = MakeRadioButton(kYearlyRadio);
    Transfer(yearly_button, &b->radio_yearly);

    OnCommand(kOnceRadio, [this] { CmOnce(); });
    OnCommand(kMonthlyRadio, [this] { CmMonthly(); });
    OnCommand(kYearlyRadio, [this] { CmYearly(); });
    OnCommand(kHelpButton, [this] { CmHelp(); });
}

void TEventDlg::SetupWindow() {
    TDialog::SetupWindow();
    // By the buffer, not the stored event: on a run after a refused date the buffer holds
    // the recurrence the radio buttons show, and the fields must agree with them.
    if (CurEvent->edata->radio_monthly) {
        month_TEdit->SetReadOnly(true);
        year_TEdit->SetReadOnly(true);
    }
    CentreOverParent();
}

void TEventDlg::CmMonthly() {
    // Clicked again while Monthly holds, the fields show only the placeholders: the month
    // and year kept before are what a switch back must restore.
    if (last_notify_type != kMonthly) {
        CopyText(tempmonth, month_TEdit->GetText());
        CopyText(tempyear, year_TEdit->GetText());
    }
    month_TEdit->SetText("xx");
    month_TEdit->SetReadOnly(true);
    year_TEdit->SetText("xxxx");
    year_TEdit->SetReadOnly(true);
    days_TEdit->SetText("5");
    last_notify_type = kMonthly;
}

void TEventDlg::LeaveMonthly(int notify_type) {
    if (last_notify_type == kMonthly) {
        month_TEdit->SetText(tempmonth);
        month_TEdit->SetReadOnly(false);
        year_TEdit->SetText(tempyear);
        year_TEdit->SetReadOnly(false);
        days_TEdit->SetText("14");
    }
    last_notify_type = notify_type;
}

void TEventDlg::CmOnce() {
    LeaveMonthly(kOnce);
}

void TEventDlg::CmYearly() {
    LeaveMonthly(kYearly);
}

void TEventDlg::CmHelp() {
    ShowHelp(this, HELP_CONTEXT, kHelpContext);
}
