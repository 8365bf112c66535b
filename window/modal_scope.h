#pragma once

// Counts the modal windows open (dialogs run by Execute, message boxes): idle work waits
// until none is. A scope holds one count for as long as it lives, so a modal loop left by
// any path gives its count back.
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
