#pragma once

// Makes the widgets of a dialog template's controls on the dialog's surface, at their places
// in dialog units. Framework-internal.
//
// Object names: every widget a template makes is named after its template, so tests and
// accessibility tools can find it with QObject::findChild:
//   - the dialog's surface: the template's name as the script writes it ("INIT_DIALOG");
//   - a control with an id: "id" and the id in decimal ("id101", "id1" for OK);
//   - a control without one (id -1: texts, frames, lines): "pos" and its place among the
//     template's controls, counted from 0 ("pos7").
// Ids are unique within a template; should one repeat, the later control is named by its
// place as well ("id101pos9").

#include "core/list_box.h"
#include "core/resource_set.h"
#include "window/controls.h"
#include "window/qt_support.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

class ListBoxView;
class QLineEdit;
class QWidget;
class TWindow;

// One control as made: its widget, what the widget is, and the line a text limit applies to
// (an edit's own, a combo box's edit field).
struct BuiltControl {
    int id = -1;
    QWidget* widget = nullptr;
    ControlWidget face;
    QLineEdit* text_entry = nullptr;
};

// What the widgets are made for: the dialog whose response table their clicks and
// notifications go to, the surface they sit on, the units, and where list boxes get their
// core list.
struct BuildContext {
    TWindow* owner;
    QWidget* surface;
    const DialogTemplate* dialog;
    const DialogMetrics* metrics;
    std::function<TListBox*(const ControlTemplate&)> list_for;
    const bool* running; // edits tell of losing the focus only while the dialog runs
};

// The object name given to a control's widget (see above); position is its place in the
// template.
QString ControlObjectName(const DialogTemplate& dialog, std::size_t position);

// Every widget made from a template passes here once: it is named after the template. This
// is the one place that says how a control is known to the outside (tools, tests, screen
// readers).
void NameControlWidget(QWidget* widget, const DialogTemplate& dialog, std::size_t position);

// Makes the widgets of all the template's controls, in template order (which is the tab
// order); list views are added to views.
std::vector<BuiltControl> BuildControls(const BuildContext& context,
                                        std::vector<ListBoxView*>* views);
