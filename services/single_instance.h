#pragma once

// One running copy of the program per data directory: two copies on the same files would
// overwrite each other's changes. The first start in a directory takes the directory's lock
// and answers later starts there, which ask it to bring its window to the front and then end.
//
// The lock and the local socket live in the user's runtime directory ($XDG_RUNTIME_DIR), named
// after a hash of the directory's canonical path, so nothing is left in the data directory.
// A lock whose owner has died (killed, crashed) is taken over, and its socket replaced.

#include <QString>

#include <functional>
#include <memory>

class SingleInstance {
public:
    // data_dir: the directory the program works in; any path naming it gives the same key.
    explicit SingleInstance(const QString& data_dir);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim {
        kFirst,      // this copy holds the lock: run, and call Listen once Qt is up
        kHandedOver, // a running copy was asked to come to the front and said it did
        kNoAnswer,   // a living copy holds the lock but did not answer within the time
        kNoLock,     // the runtime directory gave no lock: run without the check
    };
    // Needs no QCoreApplication, so that a second start ends before Qt's start-up costs.
    Claim ClaimDirectory(int answer_ms = 3000);

    // For the first copy, with the QCoreApplication running: answers each later start by
    // calling raise. False when the socket could not be made.
    bool Listen(std::function<void()> raise);

    // Where the lock and the socket are, for a directory (for tests and tools).
    static QString LockPath(const QString& data_dir);
    static QString ServerName(const QString& data_dir);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
