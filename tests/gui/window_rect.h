#pragma once

#include "window/dialog.h"

#include <vector>

// A window's place and size as left, top, width and height: compared whole, and printed so
// in a failure.
inline std::vector<int> Rectangle(const TDialog::Rect& r) {
    return {r.left, r.top, r.width, r.height};
}
