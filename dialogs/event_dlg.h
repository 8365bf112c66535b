#pragma once

#include "window/dialog.h"

class Event;
class TEdit;
class TRadioButton;

// The modal dialog in which the user types or changes one event. It only shows and collects
// the fields of the event's transfer buffer (its edata); the caller checks the date, copies
// the buffer into the event and writes the file. The same object may run again after the
// caller refused the date, continuing from the recurrence the user last chose.
class TEventDlg : public TDialog {
public:
    // The caller fills the buffer's type list before this: the event's type is selected in it.
    TEventDlg(TWindow* parent, const char* name, Event* event);

    void SetupWindow() override;

    void CmOnce();
    void CmMonthly();
    void CmYearly();
    void CmHelp();

    TEdit* month_TEdit;
    TEdit* year_TEdit;
    TEdit* days_TEdit;
    char tempmonth[3] = {};
    char tempyear[5] = {};
    int last_notify_type = 0; // 1 one time, 2 monthly, 3 yearly, 0 none
    Event* CurEvent;
    TRadioButton* once_button;
    TRadioButton* monthly_button;
    TRadioButton* yearly_button;

private:
    // Back from Monthly: the kept month and year, editable again, and the usual notice.
    void LeaveMonthly(int notify_type);
};
