#pragma once

#include "core/list_box.h"
#include "window/controls.h"
#include "window/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct BuiltControl;
struct DialogTemplate;
class QWidget;

// A dialog built from a named resource template (names match without regard to case; a name
// the resources lack ends the program, see ResourceRegistry).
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
        TransferText(control, field, N);
    }
    template <std::size_t N> void Transfer(TStatic* control, char (&field)[N]) {
        TransferText(control, field, N);
    }
    void Transfer(TCheckBox* control, std::uint16_t* field);
    void Transfer(TRadioButton* control, std::uint16_t* field);
    void Transfer(TComboBox* control, TComboBoxData* field);

    // Lets the user resize the dialog's window from its template's size up; it opens at that
    // size the first time. The list box list_id takes the room gained. What lies below it
    // keeps its distance to the bottom edge, and of that, what starts at right_from (in
    // dialog units) or right of it, or lies in a frame that does, keeps its distance to the
    // right edge as well; a line across the whole dialog widens with it. The size the user
    // leaves the window at is kept under name in the program's settings and given back at the
    // next opening, within the screen. Before Create or Execute.
    void SetResizable(const char* name, int list_id, int right_from);

    // A column heading: a text of the template (by its text) and the column of the list's
    // lines it names, counted in tabs from the line's start.
    struct ColumnHeading {
        const char* text;
        int column;
    };
    // Sets each heading where its column starts in the lines of list box list_id, by the tab
    // stops the list holds now.
    void PlaceColumnHeadings(int list_id, std::span<const ColumnHeading> headings);

    const DialogTemplate* Template() const { return template_; } // never null

    // The dialog's position and size on screen, in pixels; and moving it (kept size).
    struct Rect {
        int left, top, width, height;
    };
    Rect WindowRect() const;
    void MoveTo(int left, int top);
    // Centres the dialog over its parent window, halves truncated toward zero; a dialog not
    // shown yet again once the window system has given it its frame.
    void CentreOverParent();

    // The horizontal dialog base unit of the dialog font, in pixels (as the list boxes take
    // their tab stops in quarters of it).
    int DialogBaseUnitX() const;

    struct Impl; // the framework's own

private:
    void TransferText(TStatic* control, char* field, std::size_t size);
    void SetUpSurface(QWidget* surface);
    void MakeResizable(QWidget* surface, const std::vector<BuiltControl>& built);
    std::unique_ptr<Impl> impl_;
    const DialogTemplate* template_;
};

// The system's dialog base units, in pixels: the horizontal one in the low 16 bits, the
// vertical one in the high 16 bits. They are those of the classic 8 x 16 system font at the
// screen's logical resolution (8 and 16 at 96 dpi), not of the dialog font: list tab stops
// are given as multiples of a quarter of them, which the list then reads in quarters of its
// own font's character width, so the columns come out as wide as they were designed.
long GetDialogBaseUnits();

// A quarter of the system's horizontal dialog base unit, in pixels, rounded down: the unit in
// which the dialogs give their lists' tab stops.
unsigned DialogWidthUnits();

// Gives list its tab stops at run time: tabs[i] = width_units x multiples[i] (as many as
// there are multiples), kept in tabs as well.
void SetListTabStops(TListBox* list, unsigned width_units, std::span<const unsigned> multiples,
                     std::span<unsigned> tabs);
