#include "shell/main_frame.h"

#include "core/geometry.h"

namespace {
constexpr int kAccelerators = 400;
}

TMainFrame::TMainFrame(TWindow* parent, const char* title, TWindow* client)
    : TFrameWindow(parent, title, client, true) {
    // As large as the reminder window, which the user may make larger; never maximised.
    SetMaximizeBox(false);
    SetAcceleratorTable(kAccelerators);
}

void TMainFrame::SetupWindow() {
    TFrameWindow::SetupWindow();
    Centre();
}

// Until the window system has framed the window its outer rectangle is its inner one, and
// so the first centring sits half a title bar low: centre again by the real one.
void TMainFrame::FrameKnown() {
    Centre();
}

void TMainFrame::Centre() {
    int xsize = 0, ysize = 0;
    GetDEVres(&xsize, &ysize);
    const Rect rect = GetWindowRect();
    MoveWindow(CentredEdge(0, xsize, rect.width), CentredEdge(0, ysize, rect.height));
}
