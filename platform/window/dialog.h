#pragma once

#include "platform/list_box.h"
#include "platform/window/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct DialogTemplate;
class TControl;
class TEdit;
class TStatic;
class TButton;
class TCheckBox;
class TRadioButton;
class TGroupBox;
class TComboBox;

// A dialog built from a named resource template (names match without regard to case).
// Modal through Execute, which returns IDOK (1) or IDCANCEL (2) or what EndDialog gave;
// modeless through Create, as a frame's client.
//
// Control objects are made by the dialog's constructor for the template's controls it
// works with. Each may be bound to a field of the dialog's transfer buffer: when the
// dialog's window is set up the fields are copied into the controls, in the order in which
// the control objects were made, and on OK they are copied back (Cancel copies nothing).
class TDialog : public TWindow {
public:
    TDialog(TWindow* parent, const char* resource_name);
    ~TDialog() override;

    int Execute();
    bool Create() override;
    void EndDialog(int retval);
    void CloseWindow(int retval = IDCANCEL) override;

    // The OK and Cancel commands (ids 1 and 2; Enter and Escape): OK copies the controls
    // back into the transfer fields and ends with IDOK, Cancel ends with IDCANCEL.
    virtual void CmOk();
    virtual void CmCancel();

    // Copies the transfer fields into the controls (in = true) or back.
    void TransferData(bool in);

    // Control objects for the template's control with the given id; owned by the dialog.
    TListBox* MakeListBox(int id);
    TEdit* MakeEdit(int id, int text_limit);
    TStatic* MakeStatic(int id, int text_limit = 0);
    TButton* MakeButton(int id);
    TCheckBox* MakeCheckBox(int id);
    TRadioButton* MakeRadioButton(int id, TGroupBox* group = nullptr);
    TGroupBox* MakeGroupBox(int id);
    TComboBox* MakeComboBox(int id, int text_limit);

    // Transfer bindings, in the order of the calls (make them as the controls are made).
    void Transfer(TListBox* control, TListBoxData* field);
    template <std::size_t N> void Transfer(TEdit* control, char (&field)[N]) {
        TransferText(reinterpret_cast<TControl*>(control), field, N);
    }
    template <std::size_t N> void Transfer(TStatic* control, char (&field)[N]) {
        TransferText(reinterpret_cast<TControl*>(control), field, N);
    }
    void Transfer(TCheckBox* control, std::uint16_t* field);
    void Transfer(TRadioButton* control, std::uint16_t* field);
    void Transfer(TComboBox* control, TComboBoxData* field);

    const DialogTemplate* Template() const { return template_; }

    // The dialog's position and size on screen, in pixels; and moving it (kept size).
    struct Rect {
        int left, top, width, height;
    };
    Rect WindowRect() const;
    void MoveTo(int left, int top);
    // Centres the dialog over its parent window, halves truncated toward zero.
    void CentreOverParent();

    // The horizontal dialog base unit of the dialog font, in pixels (as the list boxes take
    // their tab stops in quarters of it).
    int DialogBaseUnitX() const;

private:
    void TransferText(TControl* control, char* field, std::size_t size);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    const DialogTemplate* template_;
};
