#pragma once

// Counts the program's own modal windows open (dialogs run by Execute, message boxes, the
// file dialog, which the platform may show as a window of another process): idle work waits
// until none is, nor any other modal window. A scope holds one count for as long as it lives,
// so a modal loop left by any path gives its count back.
class ModalScope {
public:
    ModalScope() { ++depth_; }
    ~ModalScope() { --depth_; }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    // How many modal windows are open now.
    static int Depth() { return depth_; }

private:
    static inline int depth_ = 0;
};
