#include "dialogs/main_dlg.h"

#include "dialogs/common_commands.h"
#include "dialogs/event_dlg.h"
#include "events/events.h"
#include "help/help.h"
#include "settings/settings.h"
#include "window/controls.h"

#include <cstdio>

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

// When the dialog is made larger, Add, Modify, Delete, Delete Old and the total keep to its
// right edge; Exit, Help and the sort order keep to the left.
constexpr int kRightOfHelp = 100;

// Kept in ConfigData->sortby and handed to the list functions as the order. 0 must stay unused, as
// SetupWindow sets it to make SortBy see a change.
enum : int { kByDate = 1, kByName = 2 };

// The list's tab stops, in quarters of a dialog base unit: the first column is wider in name
// order, which puts the name first.
constexpr unsigned kTabsByDate[4] = {24, 76, 96, 102};
constexpr unsigned kTabsByName[4] = {52, 76, 96, 102};

} // namespace

TMainDlg::TMainDlg(TWindow* parent, const char* name, Events* event_list, ConfigDataStruct* config)
    : TDialog(parent, name), events(event_list), ConfigData(config) {
    SetResizable("EventSetup", kEventList, kRightOfHelp);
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
    DlgWidthUnits = DialogWidthUnits();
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
    // The first line is selected, so that Modify and Delete act on it without a Down first:
    // the user who opens the list finds its first line read and chosen.
    if (MainListBox->GetCount() > 0 && MainListBox->GetSelIndex() < 0)
        MainListBox->SetSelIndex(0);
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
    // Set before the list is filled, since InitMainListBox reads the order from here for both the
    // tab stops and the sort.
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
    if (ConfigData->merged_elsewhere)
        TellMergedChanges(this, "quillane.ini");
}

// Does not clear the list itself; each caller does so first.
void TMainDlg::InitMainListBox() {
    SetListTabStops(MainListBox, DlgWidthUnits,
                    ConfigData->sortby == kByDate ? kTabsByDate : kTabsByName, Tabs);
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

// Gives the position in the container, which is what Detach takes; it need not equal the line's
// index, as the list is sorted on its own.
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

bool TMainDlg::EnterEvent(Event* event) {
    // Made once, outside the loop: its constructor fills the buffer from the event, so a new
    // dialog for each try would throw away what the user typed before the date was refused.
    TEventDlg dialog(this, "EVENT_DIALOG", event);
    EventDialog = &dialog;
    bool entered = false;
    while (!entered && dialog.Execute() != IDCANCEL) {
        entered = event->CheckDateValid();
        if (!entered)
            MessageBox("Invalid Date", "Error", MB_OK);
    }
    EventDialog = nullptr;
    return entered;
}

void TMainDlg::ListAndSave(Event* added) {
    const int new_list_index = added->AddListRecord(MainListBox, ConfigData->sortby);
    Check_Event_List_Add(new_list_index);
    MainListBox->SetSelIndex(new_list_index);
    SaveEventsAndShow();
}

void TMainDlg::SaveEventsAndShow() {
    // A merge with changes made elsewhere brought other events: the list shows them all.
    if (SaveEvents(this, events)) {
        MainListBox->ClearList();
        InitMainListBox();
    }
}

void TMainDlg::CmEditAdd_Event() {
    auto event = std::make_unique<Event>(&eventtransfer);
    // Taken before the event is moved into the container, which leaves the unique_ptr empty. After
    // Cancel the event dies with this function, so CurrentEvent is reset at the end.
    CurrentEvent = event.get();
    if (EnterEvent(CurrentEvent)) {
        CurrentEvent->CopyBuffer();
        events->Add(std::move(event));
        ListAndSave(CurrentEvent);
    }
    CurrentEvent = nullptr;
    RefreshTotal();
}

void TMainDlg::CmEditModify_Event() {
    const int selected_list_item = MainListBox->GetSelIndex();
    if (selected_list_item < 0) {
        MessageBox("No Event Selected", "Error", MB_OK);
    } else if (Event* selected_event = FindEventItem(selected_list_item);
               selected_event && EnterEvent(selected_event)) {
        MainListBox->DeleteString(selected_list_item);
        const int deleted_event_num = FindEventItemNum(selected_list_item);
        std::unique_ptr<Event> moved = events->Detach(deleted_event_num);
        Check_Event_List_Delete(selected_list_item);
        const Event before = *selected_event;
        selected_event->CopyBuffer();
        NoteEventModified(before, *selected_event);
        events->Add(std::move(moved));
        ListAndSave(selected_event);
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
        // The detached event is not kept, so it is destroyed here; -1 for not found must not reach
        // Detach.
        if (deleted_event_num >= 0)
            events->Detach(deleted_event_num);
        Check_Event_List_Delete(selected_list_item);
        // The line that moved up into the place, or none after the last line.
        MainListBox->SetSelIndex(selected_list_item);
        SaveEventsAndShow();
    }
    RefreshTotal();
}

void TMainDlg::CmDelete_Old() {
    if (ConfirmDeleteOld(this, events)) {
        // Several lines may go at once, so the list is refilled instead of shifting indexes one by
        // one.
        MainListBox->ClearList();
        InitMainListBox();
        SaveEventsAndShow();
    }
    RefreshTotal();
}

void TMainDlg::RefreshTotal() {
    // Counted from the container after each command, as a save may also bring in events changed
    // elsewhere.
    std::snprintf(num_events, sizeof num_events, "%d", events->GetItemsInContainer());
    StaticNumEvents->SetText(num_events);
}

void TMainDlg::CmFileExit() {
    // Closes through the window's own close message, the same way as its close box.
    SendMessage(WM_CLOSE);
}

void TMainDlg::CmHelp() {
    ShowHelp(this, HELP_CONTEXT, kHelpContext);
}
