#pragma once

#include "events/event.h"
#include "window/dialog.h"

#include <memory>

class Events;
class TEventDlg;
class TListBox;
class TRadioButton;
class TStatic;
struct ConfigDataStruct;

// The event setup: every event, disabled ones included, as one line of a sorted list in date
// or name order, with Add, Modify, Delete and Delete Old. Each change goes at once to the
// event list, to the list on screen and to events.dat; there is no undo.
//
// Between commands every event's list_item is the index of its own line and every
// matches_listbox is 0: the list keeps no data of its own, the events know their lines.
class TMainDlg : public TDialog {
public:
    TMainDlg(TWindow* parent, const char* name, Events* event_list, ConfigDataStruct* config);
    ~TMainDlg() override;

    void SetupWindow() override;

    void InitMainListBox();
    void Check_Event_List_Add(int added_list_item);
    void Check_Event_List_Delete(int deleted_list_item);
    Event* FindEventItem(int item_num);
    int FindEventItemNum(int item_num);

    void CmSortDate();
    void CmSortName();
    void CmEditAdd_Event();
    void CmEditModify_Event();
    void CmEditDelete_Event();
    void CmDelete_Old();
    void CmFileExit();
    void CmHelp();

    // The total as text: as many digits as the count has.
    char num_events[12] = {};
    TStatic* Static1;
    TStatic* Static2;
    TStatic* Static3;
    TStatic* StaticNumEvents;
    TRadioButton* SortByDate;
    TRadioButton* SortByName;
    TListBox* MainListBox;
    TEventDlg* EventDialog = nullptr;
    Event* CurrentEvent = nullptr;
    Events* events;
    TEventTransfer eventtransfer;
    ConfigDataStruct* ConfigData;
    unsigned Tabs[4] = {};
    unsigned DlgWidthUnits = 0;

private:
    // Switches the list to the given order (1 date, 2 name) unless it is in force.
    void SortBy(int order);
    void RefreshTotal();
    // Runs the entry dialog on event until the user cancels it (false) or ends it on a valid
    // date (true); an invalid one is said and the dialog shown again as the user left it.
    bool EnterEvent(Event* event);
    // Puts an event just added to the list at its line, selects it and saves events.dat.
    void ListAndSave(Event* added);
    void SaveEventsAndShow();
    void ShowNotFound();
};
