#include "dialogs/main_dlg.h"

#include "dialogs/event_dlg.h"
#include "events/events.h"
#include "platform/help/help.h"
#include "platform/window/controls.h"
#include "shell/settings.h"

#include <cstdio>
#include <vector>

namespace {

enum : int {
    kExitButton = 1,
    kAddButton = 303,
    kDeleteButton = 304,
    kModifyButton = 305,
    kDeleteOldButton = 306,
    kEventList = 9,
    kSortByName = 10,
    kSortByDate = 11,
    kHeader1 = 150,
    kHeader2 = 151,
    kHeader3 = 152,
    kTotal = 155,
    kHelpButton = 998,
};

// The help topic of the event setup.
constexpr unsigned long kHelpContext = 6;

enum : int { kByDate = 1, kByName = 2 };

// The list's tab stops, in quarters of a dialog base unit: the first column is wider in name
// order, which puts the name first.
constexpr unsigned kFirstTabByDate = 24;
constexpr unsigned kFirstTabByName = 52;
constexpr unsigned kOtherTabs[3] = {76, 96, 102};

} // namespace

TMainDlg::TMainDlg(TWindow* parent, const char* name, Events* event_list, ConfigDataStruct* config)
    : TDialog(parent, name), events(event_list), ConfigData(config) {
    SortByDate = MakeRadioButton(kSortByDate);
    SortByName = MakeRadioButton(kSortByName);
    Static1 = MakeStatic(kHeader1);
    Static2 = MakeStatic(kHeader2);
    Static3 = MakeStatic(kHeader3);
    StaticNumEvents = MakeStatic(kTotal);
    MakeButton(kAddButton);
    MakeButton(kDeleteButton);
    MakeButton(kExitButton);
    MakeButton(kModifyButton);
    MainListBox = MakeListBox(kEventList);

    for (const auto& type : Type_Names)
        eventtransfer.type_combo.AddString(type);

    OnCommand(kAddButton, [this] { CmEditAdd_Event(); });
    OnCommand(kModifyButton, [this] { CmEditModify_Event(); });
    OnNotify(kEventList, LBN_DBLCLK, [this] { CmEditModify_Event(); });
    OnCommand(kDeleteButton, [this] { CmEditDelete_Event(); });
    OnCommand(kDeleteOldButton, [this] { CmDelete_Old(); });
    OnCommand(kExitButton, [this] { CmFileExit(); });
    OnCommand(kSortByDate, [this] { CmSortDate(); });
    OnCommand(kSortByName, [this] { CmSortName(); });
    OnCommand(kHelpButton, [this] { CmHelp(); });
}

TMainDlg::~TMainDlg() {
    // The buffer goes with the dialog: no event may keep pointing at it.
    for (const auto& event : *events)
        if (event->edata == &eventtransfer)
            event->edata = nullptr;
}

void TMainDlg::SetupWindow() {
    TDialog::SetupWindow();
    DlgWidthUnits = static_cast<unsigned>(GetDialogBaseUnits() & 0xFFFF) >> 2;
    // With the order cleared the sort does its whole work: the list is filled and the
    // settings are written each time the dialog opens.
    if (ConfigData->sortby == kByDate) {
        ConfigData->sortby = 0;
        SortByDate->SetCheck(TCheckBox::BF_CHECKED);
        CmSortDate();
    } else {
        ConfigData->sortby = 0;
        SortByName->SetCheck(TCheckBox::BF_CHECKED);
        CmSortName();
    }
    RefreshTotal();
    CentreOverParent();
}

void TMainDlg::CmSortDate() {
    SortBy(kByDate);
}

void TMainDlg::CmSortName() {
    SortBy(kByName);
}

void TMainDlg::SortBy(int order) {
    if (ConfigData->sortby == order)
        return;
    ConfigData->sortby = static_cast<std::int16_t>(order);
    MainListBox->ClearList();
    if (order == kByDate) {
        Static1->SetText("Date");
        Static2->SetText("Name");
        Static3->SetText("");
    } else {
        Static1->SetText("Name");
        Static2->SetText("");
        Static3->SetText("Date");
    }
    InitMainListBox();
    Write_ini(ConfigData);
}

void TMainDlg::InitMainListBox() {
    Tabs[0] = DlgWidthUnits * (ConfigData->sortby == kByDate ? kFirstTabByDate : kFirstTabByName);
    for (int i = 0; i < 3; ++i)
        Tabs[i + 1] = DlgWidthUnits * kOtherTabs[i];
    MainListBox->SetTabStops(std::vector<int>(std::begin(Tabs), std::end(Tabs)));
    // One sort for the whole list, placing every line as adding the events one by one (each
    // after its equals) would; each event learns its line's index.
    FillSetupList(events, MainListBox, ConfigData->sortby, &eventtransfer);
}

void TMainDlg::Check_Event_List_Add(int added_list_item) {
    for (const auto& event : *events) {
        if (event->list_item >= added_list_item && event->matches_listbox == 0)
            ++event->list_item;
        event->matches_listbox = 0;
    }
}

void TMainDlg::Check_Event_List_Delete(int deleted_list_item) {
    for (const auto& event : *events)
        if (event->list_item >= deleted_list_item)
            --event->list_item;
}

void TMainDlg::ShowNotFound() {
    MessageBox("Event Not Found in Event List", "Error", MB_OK);
}

Event* TMainDlg::FindEventItem(int item_num) {
    for (const auto& event : *events)
        if (event->list_item == item_num)
            return event.get();
    ShowNotFound();
    return nullptr;
}

int TMainDlg::FindEventItemNum(int item_num) {
    int position = 0;
    for (const auto& event : *events) {
        if (event->list_item == item_num)
            return position;
        ++position;
    }
    ShowNotFound();
    return -1;
}

void TMainDlg::WriteEvents() {
    if (!events->eventsfile || !events->eventsfile->WriteFile(events))
        MessageBox("Problem writing to file : events.dat  Disk may be full.", "Error", MB_OK);
}

void TMainDlg::CmEditAdd_Event() {
    auto event = std::make_unique<Event>(&eventtransfer);
    CurrentEvent = event.get();
    auto dialog = std::make_unique<TEventDlg>(this, "EVENT_DIALOG", CurrentEvent);
    EventDialog = dialog.get();
    bool done = false;
    while (!done) {
        if (dialog->Execute() == IDCANCEL) {
            done = true;
        } else if (!CurrentEvent->CheckDateValid()) {
            MessageBox("Invalid Date", "Error", MB_OK);
        } else {
            CurrentEvent->CopyBuffer();
            events->Add(std::move(event));
            const int new_list_index = CurrentEvent->AddListRecord(MainListBox, ConfigData->sortby);
            Check_Event_List_Add(new_list_index);
            MainListBox->SetSelIndex(new_list_index);
            WriteEvents();
            done = true;
        }
    }
    EventDialog = nullptr;
    CurrentEvent = nullptr;
    RefreshTotal();
}

void TMainDlg::CmEditModify_Event() {
    const int selected_list_item = MainListBox->GetSelIndex();
    if (selected_list_item < 0) {
        MessageBox("No Event Selected", "Error", MB_OK);
    } else if (Event* selected_event = FindEventItem(selected_list_item)) {
        auto dialog = std::make_unique<TEventDlg>(this, "EVENT_DIALOG", selected_event);
        EventDialog = dialog.get();
        bool done = false;
        while (!done) {
            if (dialog->Execute() == IDCANCEL) {
                done = true;
            } else if (!selected_event->CheckDateValid()) {
                MessageBox("Invalid Date", "Error", MB_OK);
            } else {
                MainListBox->DeleteString(selected_list_item);
                const int deleted_event_num = FindEventItemNum(selected_list_item);
                std::unique_ptr<Event> moved = events->Detach(deleted_event_num);
                Check_Event_List_Delete(selected_list_item);
                selected_event->CopyBuffer();
                events->Add(std::move(moved));
                const int new_list_index =
                    selected_event->AddListRecord(MainListBox, ConfigData->sortby);
                Check_Event_List_Add(new_list_index);
                MainListBox->SetSelIndex(new_list_index);
                WriteEvents();
                done = true;
            }
        }
        EventDialog = nullptr;
    }
    RefreshTotal();
}

void TMainDlg::CmEditDelete_Event() {
    const int selected_list_item = MainListBox->GetSelIndex();
    if (selected_list_item < 0) {
        MessageBox("No Event Selected", "Error", MB_OK);
    } else if (MessageBox("Delete Event?", "Delete Event", MB_YESNO) == IDYES) {
        MainListBox->DeleteString(selected_list_item);
        const int deleted_event_num = FindEventItemNum(selected_list_item);
        if (deleted_event_num >= 0)
            events->Detach(deleted_event_num);
        Check_Event_List_Delete(selected_list_item);
        // The line that moved up into the place, or none after the last line.
        MainListBox->SetSelIndex(selected_list_item);
        WriteEvents();
    }
    RefreshTotal();
}

void TMainDlg::CmDelete_Old() {
    if (MessageBox("Quillane is about to delete all Old Events, Continue?", "Warning",
                   MB_OKCANCEL) == IDOK &&
        DeleteOld(events) > 0) {
        MainListBox->ClearList();
        InitMainListBox();
        WriteEvents();
    }
    RefreshTotal();
}

void TMainDlg::RefreshTotal() {
    std::snprintf(num_events, sizeof num_events, "%d", events->GetItemsInContainer());
    StaticNumEvents->SetText(num_events);
}

void TMainDlg::CmFileExit() {
    SendMessage(WM_CLOSE);
}

void TMainDlg::CmHelp() {
    WinHelp(this, "quillane.hlp", HELP_CONTEXT, kHelpContext);
}
