#pragma once

// What a dialog keeps beside its template: its control objects in the order made, their
// transfer bindings, its surface and its list views. Shared by the dialog's own sources only.

#include "platform/window/dialog.h"
#include "platform/window/dialog_transfer.h"
#include "platform/window/qt_support.h"

#include <memory>
#include <vector>

class ListBoxView;
class OwnedSurface;
class QDialog;

struct TDialog::Impl {
    // A control object the dialog made: a control or a core list box, with the text limit
    // its widget takes (0: none).
    struct Made {
        int id;
        TControl* control;
        TListBox* list;
        int text_limit;
    };

    std::vector<std::unique_ptr<TControl>> controls;
    std::vector<std::unique_ptr<TListBox>> lists; // made by the dialog or for unbound list boxes
    std::vector<Made> made;                       // in creation order
    TransferBindings bindings;
    std::vector<ListBoxView*> views;
    OwnedSurface* surface = nullptr;
    QDialog* modal_surface = nullptr; // while Execute runs
    DialogMetrics metrics;
    bool running = false;

    // The place of a control object in the creation order.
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
    // The surface goes: its views let go of their lists and it of the dialog.
    void ReleaseSurface();
};
