#pragma once

// A dialog's transfer: which field of its transfer buffer each control object exchanges,
// kept in the order the control objects were made, which is the order the fields are copied
// in. Framework-internal.

#include "core/list_box.h"
#include "window/controls.h"

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

// The few kinds of field a control exchanges, each with its control's own type.
struct TextBinding { // an edit or a text: a fixed-size, terminated cp1252 field
    TStatic* control;
    char* field;
    std::size_t size;
};
struct CheckBinding { // a check box or a radio button: 1 checked, 0 not
    TCheckBox* control;
    std::uint16_t* field;
};
struct ListBinding { // a list box: its lines and selection
    TListBox* control;
    TListBoxData* field;
};
struct ComboBinding { // a combo box: its list, selection and text
    TComboBox* control;
    TComboBoxData* field;
};
using FieldBinding = std::variant<TextBinding, CheckBinding, ListBinding, ComboBinding>;

class TransferBindings {
public:
    // Adds a binding for the control made order-th; bindings stay sorted by that order (for
    // equal orders, by when they were added).
    void Add(int order, FieldBinding binding);
    // Copies every field into its control (in = true) or back.
    void Transfer(bool in) const;

private:
    struct Ordered {
        int order;
        FieldBinding binding;
    };
    std::vector<Ordered> bindings_;
};
