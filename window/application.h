#pragma once

#include "window/window.h"

#include <memory>
#include <string>

class TFrameWindow;
class QApplication;

// The program object: Run calls InitApplication, InitInstance (which calls InitMainWindow,
// then creates and shows the main window) and the message loop, which calls IdleAction
// whenever it is about to wait and no modal window is open (the program's own, counted by
// ModalScope, or any other, such as Qt's file dialog or a message box opened by anyone). The loop
// never spins: when IdleAction asks to be called again it is called again after a short pause;
// otherwise the program sleeps until a message comes (or a watch the program keeps wakes the
// loop, such as its watch of the date), when the idle work runs again.
class TApplication {
public:
    explicit TApplication(const char* name);
    virtual ~TApplication();

    int Run();

    virtual void InitApplication() {}
    virtual void InitInstance();
    virtual void InitMainWindow() {}
    // idleCount: idle passes since the last message. True: call again soon.
    virtual bool IdleAction(long idleCount);

    void SetMainWindow(TFrameWindow* frame);
    TFrameWindow* GetMainWindow() const { return main_window_.get(); }
    const std::string& GetName() const { return name_; }

    // Whether the main window has been on the screen (its window exposed, and so painted),
    // or kShownFallbackMs have passed since it was shown without the desktop showing it (on
    // another workspace, say). Work that can wait until the user sees the window checks it
    // in IdleAction, which runs again once it turns true.
    bool MainWindowShown() const;
    static constexpr int kShownFallbackMs = 1000;

    // The running application (there is one); null before one exists.
    static TApplication* Current();

    // How long the loop waits before calling IdleAction again when it asked for it.
    static constexpr int kIdleRepeatMs = 50;

private:
    void StartIdle();
    void StopIdle();
    void Idle();
    void WatchMainWindowShown();

    std::string name_;
    std::unique_ptr<TFrameWindow> main_window_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
