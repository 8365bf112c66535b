#pragma once

// The names by which screen readers and test tools know the controls that show no text of
// their own (edits, combo boxes, lists, frames without a caption): the labels that their
// template sets beside them.

#include "core/resource_set.h"

class QWidget;

#include <cstddef>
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
