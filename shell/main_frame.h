#pragma once

#include "window/frame_window.h"

// The program's main window: fitted to the reminder window it holds (which the user may
// make larger, not maximise), centred on the screen, with the program's icon, menu and F1
// accelerator.
class TMainFrame : public TFrameWindow {
public:
    TMainFrame(TWindow* parent, const char* title, TWindow* client);
    void SetupWindow() override;

protected:
    void FrameKnown() override;

private:
    void Centre();
};
