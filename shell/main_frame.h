#pragma once

#include "window/frame_window.h"

// The program's main window: fixed size, fitted to the reminder window it holds, centred
// on the screen, with the program's icon, menu and F1 accelerator.
class TMainFrame : public TFrameWindow {
public:
    TMainFrame(TWindow* parent, const char* title, TWindow* client);
    void SetupWindow() override;

protected:
    void FrameKnown() override;

private:
    void Centre();
};
