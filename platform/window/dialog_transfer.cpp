/*
 * Moves values between a dialog's controls and data fields held by the caller. The Transfer
 * overloads and TransferText just record a control and a field pointer as a binding; nothing is
 * copied until TransferData walks the bindings, filling the controls when in is true and reading
 * them back when it is false. A field must therefore outlive the last TransferData call.
 */
#include "platform/window/dialog.h"

#include "platform/window/dialog_impl.h"

#include <QComboBox>

#include <algorithm>
#include <cstring>

void TDialog::Transfer(TListBox* control, TListBoxData* field) {
    Impl::Binding b{Impl::Kind::kList, impl_->OrderOf(control)};
    b.list = control;
    b.field = field;
    impl_->bindings.push_back(b);
}

void TDialog::TransferText(TStatic* control, char* field, std::size_t size) {
    Impl::Binding b{Impl::Kind::kText, impl_->OrderOf(control)};
    b.text = control;
    b.field = field;
    b.size = size;
    impl_->bindings.push_back(b);
}

void TDialog::Transfer(TCheckBox* control, std::uint16_t* field) {
    Impl::Binding b{Impl::Kind::kCheck, impl_->OrderOf(control)};
    b.check = control;
    b.field = field;
    impl_->bindings.push_back(b);
}

// Each radio button is bound by itself through the check box overload, so its field holds that one
// button's state, not the index of the chosen button in a group.
void TDialog::Transfer(TRadioButton* control, std::uint16_t* field) {
    Transfer(static_cast<TCheckBox*>(control), field);
}

void TDialog::Transfer(TComboBox* control, TComboBoxData* field) {
    Impl::Binding b{Impl::Kind::kCombo, impl_->OrderOf(control)};
    b.combo = control;
    b.field = field;
    impl_->bindings.push_back(b);
}

namespace {

void ListIn(TListBox* list, const TListBoxData& data) {
    list->ClearList();
    // Where each line of the data stands in the (sorted) list.
    std::vector<int> position;
    for (const std::string& line : data.Strings) {
        int at = list->AddString(line);
        // A line added at or before an earlier one pushes that one down. Adding "b" and then "a"
        // to a sorted list returns 0 both times, and the shift leaves position as {1, 0}: the
        // first data line is row 1.
        for (int& p : position)
            if (p >= at)
                ++p;
        position.push_back(at);
    }
    int selected = -1;
    // The first index within range wins and later ones are ignored; with none, -1 clears the
    // selection.
    for (int index : data.SelIndices)
        if (index >= 0 && index < static_cast<int>(position.size())) {
            selected = position[static_cast<std::size_t>(index)];
            break;
        }
    list->SetSelIndex(selected);
}

void ListOut(const TListBox& list, TListBoxData* data) {
    data->Clear();
    for (int i = 0; i < list.GetCount(); ++i)
        data->AddString(list.GetString(i), i == list.GetSelIndex());
}

void ComboIn(TComboBox* control, const TComboBoxData& data) {
    auto* combo = qobject_cast<QComboBox*>(control->Widget());
    if (!combo)
        return;
    combo->clear();
    for (const std::string& s : data.GetStrings())
        combo->addItem(ToQt(s));
    combo->setCurrentIndex(data.GetSelIndex());
    // Comes after setCurrentIndex, which replaces the edit text: the selection may be text that is
    // not among the lines.
    control->SetText(data.GetSelection());
}

void ComboOut(TComboBox* control, TComboBoxData* data) {
    auto* combo = qobject_cast<QComboBox*>(control->Widget());
    if (!combo)
        return;
    data->Clear();
    for (int i = 0; i < combo->count(); ++i)
        data->AddString(FromQt(combo->itemText(i)));
    data->SelectString(control->GetText());
}

} // namespace

void TDialog::TransferData(bool in) {
    if (!Widget())
        return;
    // Sorting a copy leaves the registration order intact, and the stable sort falls back on it
    // when two bindings have equal order.
    std::vector<Impl::Binding> order = impl_->bindings;
    std::stable_sort(
        order.begin(), order.end(),
        [](const Impl::Binding& a, const Impl::Binding& b) { return a.order < b.order; });
    for (const Impl::Binding& b : order) {
        switch (b.kind) {
        case Impl::Kind::kList:
            if (in)
                ListIn(b.list, *static_cast<TListBoxData*>(b.field));
            else
                ListOut(*b.list, static_cast<TListBoxData*>(b.field));
            break;
        case Impl::Kind::kText: {
            char* field = static_cast<char*>(b.field);
            if (in) {
                b.text->SetText(std::string(field, strnlen(field, b.size)));
            } else {
                std::string text = b.text->GetText();
                // The size counts the terminating zero: with size 5, "abcdef" gives n = 4 and the
                // field receives "abcd" and the zero.
                std::size_t n = std::min(text.size(), b.size - 1);
                std::memcpy(field, text.data(), n);
                field[n] = '\0';
            }
            break;
        }
        case Impl::Kind::kCheck: {
            auto* field = static_cast<std::uint16_t*>(b.field);
            if (in)
                b.check->SetCheck(*field ? TCheckBox::BF_CHECKED : TCheckBox::BF_UNCHECKED);
            else
                *field = static_cast<std::uint16_t>(b.check->GetCheck());
            break;
        }
        case Impl::Kind::kCombo:
            if (in)
                ComboIn(b.combo, *static_cast<TComboBoxData*>(b.field));
            else
                ComboOut(b.combo, static_cast<TComboBoxData*>(b.field));
            break;
        }
    }
}
