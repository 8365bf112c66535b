#pragma once

// What a dialog keeps beside its template: its control objects, their transfer bindings and
// its list views. Shared by the dialog's own sources only.

#include "platform/window/dialog.h"
#include "platform/window/list_view.h"
#include "platform/window/qt_support.h"

#include <memory>
#include <vector>

struct TDialog::Impl {
    enum class Kind { kList, kText, kCheck, kCombo };
    struct Binding {
        Kind kind;
        int order; // creation index of the control
        TStatic* text = nullptr;
        TCheckBox* check = nullptr;
        TComboBox* combo = nullptr;
        TListBox* list = nullptr;
        void* field = nullptr;
        std::size_t size = 0;
    };
    struct Made {
        int id;
        TControl* control; // or
        TListBox* list;
    };

    std::vector<std::unique_ptr<TControl>> controls;
    std::vector<std::unique_ptr<TListBox>> lists; // made by the dialog or for unbound list boxes
    std::vector<Made> made;                       // in creation order
    std::vector<Binding> bindings;
    std::vector<ListBoxView*> views;
    DialogMetrics metrics;
    bool modal = false;
    bool running = false;

    int OrderOf(const void* object) const {
        for (std::size_t i = 0; i < made.size(); ++i)
            if (made[i].control == object || made[i].list == object)
                return static_cast<int>(i);
        return static_cast<int>(made.size());
    }
    TListBox* ListFor(int id) {
        for (const Made& m : made)
            if (m.list && m.id == id)
                return m.list;
        return nullptr;
    }
};
