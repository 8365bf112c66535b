#pragma once

// The names by which screen readers and test tools know the controls that show no text of
// their own (edits, combo boxes, lists): the labels that their template sets beside them.

#include "platform/resource_set.h"

#include <cstddef>
#include <string>

// The label of the control at index in the dialog's template: for an edit or a combo box the
// static text to its left on the same line, else just to its right, else the static text
// that precedes it in the template, else the one just above it; for a list the static texts
// standing just above it (its column headings), left to right, else as for an edit. Empty
// when there is none, or for a control with a text of its own.
std::string LabelFor(const DialogTemplate& dialog, std::size_t index);
