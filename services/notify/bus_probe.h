#pragma once

// Whether a D-Bus bus answers, found out within a bound on plain sockets of our own before the
// bus library is given it. The library waits 25 s for a bus to answer a new connection's first
// message, and for ever for one that never answers the authentication; a program that
// connected through it could not end until then.

#include <string>

enum class BusAnswer {
    kAnswers,   // authenticated and registered (or answered with a refusal, which is quick)
    kSilent,    // took the connection and has not answered within the time (or stopped)
    kNoBus,     // no address of the list could be connected to
    kUnchecked, // the address to use is of a kind not checked here (tcp, launchd, ...)
};

// address: a bus address list in the form of DBUS_SESSION_BUS_ADDRESS; its first address
// that can be connected to is the one checked, as the bus library would use it. Only
// unix:path= and unix:abstract= addresses are checked. cancel_fd, when not -1, ends the wait
// at once (kSilent) when it becomes readable.
BusAnswer ProbeBus(const std::string& address, int timeout_ms, int cancel_fd = -1);

// The value of an address key, escaped as the address form wants it.
std::string EscapeBusAddressValue(const std::string& value);
