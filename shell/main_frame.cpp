#include "shell/main_frame.h"

#include "platform/geometry.h"

namespace {
constexpr int kAccelerators = 400;
}

TMainFrame::TMainFrame(TWindow* parent, const char* title, TWindow* client)
    : TFrameWindow(parent, title, client, true) {
    SetFixedSize(true);
    SetAcceleratorTable(kAccelerators);
}

void TMainFrame::SetupWindow() {
    TFrameWindow::SetupWindow();
    int xsize = 0, ysize = 0;
    GetDEVres(&xsize, &ysize);
    const Rect rect = GetWindowRect();
    MoveWindow(CentredEdge(0, xsize, rect.width), CentredEdge(0, ysize, rect.height));
}
