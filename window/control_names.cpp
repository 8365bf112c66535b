#include "window/control_names.h"

#include "window/accessible_controls.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// A control's rectangle in dialog units; a combo box's template height includes its
// drop-down list, of which only the edit line shows.
struct Box {
    int left, top, right, bottom;
};

constexpr int kComboLine = 12;
constexpr int kLeftGap = 12; // how far a label on the left may stand from its control
constexpr int kRightGap = 8; // ...on the right
constexpr int kAboveGap = 6; // ...above

Box BoxOf(const ControlTemplate& c) {
    // A combo box at y 20 with a template height of 80 ends at 32, not 100, so labels beside its
    // closed list do not count as on its line.
    const int cy = c.kind == ControlKind::kComboBox ? std::min(c.cy, kComboLine) : c.cy;
    return {c.x, c.y, c.x + c.cx, c.y + cy};
}

bool IsLabel(const ControlTemplate& c) {
    return c.kind == ControlKind::kStatic && !c.text.empty();
}

bool SameLine(const Box& a, const Box& b) {
    // Boxes that merely touch, one's bottom equal to the other's top, are not on the same line.
    return a.top < b.bottom && b.top < a.bottom;
}

bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right;
}

const ControlTemplate* LeftOf(const DialogTemplate& d, const Box& box) {
    const ControlTemplate* best = nullptr;
    for (const ControlTemplate& c : d.controls) {
        const Box b = BoxOf(c);
        // The label may reach 2 units into the box, and the nearest one wins. For a box at 60,
        // labels ending at 50 and 55 both qualify and 55 is taken, while one ending at 47 is 13
        // away and too far. On a tie the earlier in the template stays.
        if (IsLabel(c) && SameLine(b, box) && b.right <= box.left + 2 &&
            box.left - b.right <= kLeftGap && (!best || b.right > BoxOf(*best).right))
            best = &c;
    }
    return best;
}

const ControlTemplate* RightOf(const DialogTemplate& d, const Box& box) {
    const ControlTemplate* best = nullptr;
    for (const ControlTemplate& c : d.controls) {
        const Box b = BoxOf(c);
        if (IsLabel(c) && SameLine(b, box) && b.left >= box.right - 2 &&
            b.left - box.right <= kRightGap && (!best || b.left < BoxOf(*best).left))
            best = &c;
    }
    return best;
}

// The labels just above the box, left to right.
std::vector<const ControlTemplate*> Above(const DialogTemplate& d, const Box& box) {
    std::vector<const ControlTemplate*> found;
    for (const ControlTemplate& c : d.controls) {
        const Box b = BoxOf(c);
        if (IsLabel(c) && Overlap(b, box) && b.bottom <= box.top + 1 &&
            box.top - b.bottom <= kAboveGap)
            found.push_back(&c);
    }
    // Callers rely on this order: front() is taken as the leftmost label, and a list's headings
    // are joined as they read.
    std::sort(found.begin(), found.end(),
              [](const ControlTemplate* a, const ControlTemplate* b) { return a->x < b->x; });
    return found;
}

} // namespace

void NameForScreenReaders(QWidget* widget, const DialogTemplate& dialog, std::size_t index) {
    InstallAccessibleFaces();
    const ControlTemplate& c = dialog.controls[index];
    // A text outside the window, or one the program sets and may leave empty (a column
    // heading of one sort order only), is showing to screen readers only where it shows.
    if (c.kind == ControlKind::kStatic &&
        (c.id != -1 || c.x >= dialog.cx || c.y >= dialog.cy || c.x + c.cx <= 0 || c.y + c.cy <= 0))
        ShowOnlyWhereShown(widget, QAccessible::StaticText);
    // Blanks that space a fixed text out on the screen ("Filename  (.wav)") are one blank
    // to a screen reader, whose braille line would show them all.
    if (c.kind == ControlKind::kStatic && c.id == -1) {
        const QString text = QString::fromStdString(c.text);
        if (text.simplified() != text)
            widget->setAccessibleName(text.simplified());
    }
    if (c.kind == ControlKind::kRecessedFrame || c.kind == ControlKind::kHorizontalLine ||
        c.kind == ControlKind::kVerticalLine) {
        const QAccessible::Role role =
            c.kind == ControlKind::kRecessedFrame ? QAccessible::Grouping : QAccessible::Separator;
        SetAccessibleRole(widget, role);
    }
    if (const std::string label = LabelFor(dialog, index); !label.empty())
        widget->setAccessibleName(QString::fromStdString(label).simplified());
    else if (c.kind == ControlKind::kRecessedFrame)
        widget->setAccessibleName(QString::fromStdString(c.text));
}

std::string LabelFor(const DialogTemplate& dialog, std::size_t index) {
    if (index >= dialog.controls.size())
        return {};
    const ControlTemplate& control = dialog.controls[index];
    const Box box = BoxOf(control);
    const std::vector<const ControlTemplate*> above = Above(dialog, box);
    const bool frame =
        control.kind == ControlKind::kGroupBox || control.kind == ControlKind::kRecessedFrame;
    if (frame && control.text.empty()) {
        // A frame without a caption: by its label, else by what it holds.
        if (const ControlTemplate* c = LeftOf(dialog, box))
            return c->text;
        if (!above.empty())
            return above.front()->text;
        std::string held;
        for (const ControlTemplate& c : dialog.controls) {
            const Box b = BoxOf(c);
            // Any control with text that lies wholly inside counts, not just labels, and the texts
            // are joined in template order, as in "Width, Height".
            if (&c != &control && !c.text.empty() && b.left >= box.left && b.right <= box.right &&
                b.top >= box.top && b.bottom <= box.bottom)
                held += (held.empty() ? "" : ", ") + c.text;
        }
        return held;
    }
    const bool list = control.kind == ControlKind::kListBox;
    if (!list && control.kind != ControlKind::kEdit && control.kind != ControlKind::kComboBox)
        return {};
    // A list may have a heading over each column, so all labels above it form the name, ahead of
    // any label at its side.
    if (list && !above.empty()) {
        std::string headings;
        for (const ControlTemplate* c : above)
            headings += (headings.empty() ? "" : ", ") + c->text;
        return headings;
    }
    if (const ControlTemplate* c = LeftOf(dialog, box))
        return c->text;
    if (const ControlTemplate* c = RightOf(dialog, box))
        return c->text;
    // The label just before the control in the template serves at any distance, and is preferred
    // to one above.
    if (index > 0 && IsLabel(dialog.controls[index - 1]))
        return dialog.controls[index - 1].text;
    if (!above.empty())
        return above.front()->text;
    return {};
}

std::optional<std::size_t> ValueLabelOf(const DialogTemplate& dialog, std::size_t index) {
    if (index >= dialog.controls.size())
        return std::nullopt;
    const ControlTemplate& value = dialog.controls[index];
    if (value.kind != ControlKind::kStatic || value.id == -1)
        return std::nullopt;
    const ControlTemplate* label = LeftOf(dialog, BoxOf(value));
    if (!label || label->id != -1)
        return std::nullopt;
    return static_cast<std::size_t>(label - dialog.controls.data());
}

void RelateValuesToLabels(QWidget* surface, const DialogTemplate& dialog,
                          const std::function<QWidget*(std::size_t)>& widget_at) {
    bool related = false;
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const std::optional<std::size_t> at = ValueLabelOf(dialog, i);
        auto* label = at ? qobject_cast<QLabel*>(widget_at(*at)) : nullptr;
        // A buddy makes a label's '&' a mnemonic: a label that shows one is left alone.
        if (!label || label->text().contains(QLatin1Char('&')))
            continue;
        label->setBuddy(widget_at(i));
        related = true;
    }
    if (related)
        DescribeByLabelledValues(surface);
}
