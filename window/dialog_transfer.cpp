/*
 * Copies values between controls and the buffer fields bound to them, in either direction. Add
 * keeps the bindings sorted, and Transfer walks them, with Copy choosing the overload for each
 * kind. The bindings hold bare pointers, so controls and fields must still exist at each Transfer.
 */
#include "window/dialog_transfer.h"

#include <algorithm>
#include <cstring>
#include <string>

void TransferBindings::Add(int order, FieldBinding binding) {
    // With orders 1, 3, 3 held, a new 2 goes in at index 1 and a new 3 at the end.
    auto at = std::upper_bound(bindings_.begin(), bindings_.end(), order,
                               [](int o, const Ordered& b) { return o < b.order; });
    bindings_.insert(at, Ordered{order, binding});
}

namespace {

// One binding's copy, in or out, by the kind of its field.
struct Copy {
    bool in;

    void operator()(const TextBinding& b) const {
        if (in) {
            // The bound on strnlen keeps a field with no terminator from being read past its end.
            b.control->SetText(std::string(b.field, strnlen(b.field, b.size)));
        } else {
            const std::string text = b.control->GetText();
            // One byte is kept for the terminator, so size must be at least 1: a field of 5 takes
            // "mont" from "monthly".
            const std::size_t n = std::min(text.size(), b.size - 1);
            std::memcpy(b.field, text.data(), n);
            b.field[n] = '\0';
        }
    }
    void operator()(const CheckBinding& b) const {
        if (in)
            b.control->SetCheck(*b.field ? TCheckBox::BF_CHECKED : TCheckBox::BF_UNCHECKED);
        else
            *b.field = static_cast<std::uint16_t>(b.control->GetCheck());
    }
    void operator()(const ListBinding& b) const {
        if (in) {
            b.control->Assign(*b.field);
            return;
        }
        b.field->Clear();
        for (int i = 0; i < b.control->GetCount(); ++i)
            b.field->AddLine(b.control->GetString(i), b.control->GetSpoken(i),
                             i == b.control->GetSelIndex());
    }
    void operator()(const ComboBinding& b) const {
        if (in)
            b.control->SetData(*b.field);
        else
            b.control->GetData(b.field);
    }
};

} // namespace

void TransferBindings::Transfer(bool in) const {
    // A kind added to FieldBinding needs its own overload in Copy, or this does not compile.
    for (const Ordered& b : bindings_)
        std::visit(Copy{in}, b.binding);
}
