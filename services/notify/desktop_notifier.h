#pragma once

// Desktop notifications through the notification service of the session bus
// (org.freedesktop.Notifications). Every bus call is asynchronous: the window never waits
// for the bus, and without a bus or a service nothing is shown and nothing waits. A bus that
// takes the connection but does not answer is given up, and the notifier's end never waits
// for it. The notification goes away as the desktop's own do.

#include <functional>
#include <memory>
#include <string>

class DesktopNotifier {
public:
    // activated runs when the user clicks the notification shown last (its default action).
    explicit DesktopNotifier(std::function<void()> activated);
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Shows summary and body (UTF-8, plain text) in place of the notification shown before.
    // Returns at once; false when there is no session bus to send to. The first call
    // connects to the bus in a thread of its own, once the bus has answered a check of its
    // own within 10 s; what is shown goes out once connected.
    bool Show(const std::string& summary, const std::string& body);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
