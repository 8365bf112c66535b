#pragma once

// The names by which screen readers and test tools know the controls that show no text of
// their own (edits, combo boxes, lists, frames without a caption): the labels that their
// template sets beside them.

#include "core/resource_set.h"

class QWidget;

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The label of the control at index in the dialog's template: for an edit or a combo box the
// static text to its left on the same line, else just to its right, else the static text
// that precedes it in the template, else the one just above it; for a list the static texts
// standing just above it (its column headings), left to right, else as for an edit; for a
// group box or sunken frame without a caption the static text to its left or just above it,
// else the texts of the controls it holds. Empty when there is none, or for a control with a
// text of its own.
std::string LabelFor(const DialogTemplate& dialog, std::size_t index);

// Gives the widget of the control at index its accessible name and, for the frames and lines
// the framework draws as plain frames, the role of a grouping or a separator.
void NameForScreenReaders(QWidget* widget, const DialogTemplate& dialog, std::size_t index);

// The fixed text (a static without an id) that labels the text at index, one the program
// sets (a static with an id, such as the number after "Total Events :"): the fixed text just
// to its left on the same line. None for other controls.
std::optional<std::size_t> ValueLabelOf(const DialogTemplate& dialog, std::size_t index);

// Ties each text the program sets to its fixed label (ValueLabelOf) for screen readers: the
// label is the text's label, and the dialog (surface) is described by both, as a screen
// reader reads a dialog that opens by its description ("Total Events : 3") where it would
// not read a lone number. widget_at gives the widget of the control at an index.
void RelateValuesToLabels(QWidget* surface, const DialogTemplate& dialog,
                          const std::function<QWidget*(std::size_t)>& widget_at);
