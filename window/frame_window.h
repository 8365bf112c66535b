#pragma once

#include "window/window.h"

#include <memory>
#include <string>

// A top-level window around one client window (the reminder dialog). In shrink-to-client
// mode its client area is made exactly the client's size: it opens at the client's size and,
// when the client may be resized, follows it between the client's least and largest sizes. It
// carries a menu and an accelerator table from the resources, and an icon; it closes itself when
// its client is destroyed. It owns its client: the client is deleted with the frame.
class TFrameWindow : public TWindow {
public:
    TFrameWindow(TWindow* parent, const char* title, TWindow* client, bool shrink_to_client);
    ~TFrameWindow() override;

    bool Create() override;
    void SetupWindow() override;

    // Resources by name or number; set before Create.
    void SetMenuResource(const char* name);
    void SetIconResource(const char* name);
    void SetAcceleratorTable(int id);
    // Fixed size: no sizing border, no maximise box.
    void SetFixedSize(bool fixed);
    // Without a maximise box; in shrink-to-client mode such a frame may still be resized as
    // far as its client allows.
    void SetMaximizeBox(bool shown);

    TWindow* GetClientWindow() const { return client_; }
    // The frame's outer rectangle on screen, and moving it without resizing.
    struct Rect {
        int left, top, width, height;
    };
    Rect GetWindowRect() const;
    void MoveWindow(int left, int top);

    void CloseWindow(int retval = IDCANCEL) override;
    // Shows the window restored and in front of the others, with the focus; a modal window
    // open over it comes along on top.
    void BringToFront();

protected:
    // Called once, when the window system has put its frame (title bar, border) around the
    // shown window: only from then on is GetWindowRect the true outer rectangle.
    virtual void FrameKnown() {}

private:
    TWindow* client_;
    bool shrink_;
    bool fixed_ = false;
    bool maximize_box_ = true;
    std::string title_, menu_, icon_;
    int accelerators_ = 0;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct Impl;
};

// The screen's width and height in pixels.
void GetDEVres(int* xres, int* yres);
