#pragma once

// One running copy of the program per data directory: two copies on the same files would
// overwrite each other's changes. The first start in a directory takes the directory's lock
// and answers later starts there, which ask it to bring its window to the front and then end.
//
// The lock and the local socket live in a directory that only this user can reach, named
// after a hash of the directory's canonical path, so nothing is left in the data directory:
// $XDG_RUNTIME_DIR when it is ours, 0700 and not a link; else <temp>/quillane-<uid>, made 0700
// and checked the same way. In there, an entry that is not ours (another user's, a link,
// another kind of file) is never taken for a running copy. A lock whose owner has died
// (killed, crashed) is taken over, and its socket replaced.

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
        kFirst,        // this copy holds the lock: run, and call Listen once Qt is up
        kHandedOver,   // a running copy was asked to come to the front and said it did
        kNoAnswer,     // a living copy holds the lock but did not answer within the time
        kNoLock,       // the private directory gave no lock: run without the check
        kNoPrivateDir, // no directory private to this user could be had: run without the check
    };
    // Needs no QCoreApplication, so that a second start ends before Qt's start-up costs.
    Claim ClaimDirectory(int answer_ms = 3000);

    // For the first copy, with the QCoreApplication running: answers each later start by
    // calling raise. False when the socket could not be made.
    bool Listen(std::function<void()> raise);

    // Where the lock and the socket are, for a directory (for tests and tools); empty when
    // no private directory can be had. The private directory is made if it is missing.
    static QString LockPath(const QString& data_dir);
    static QString ServerName(const QString& data_dir);
    // The private directory's path whether or not it can be used (for messages).
    static QString FallbackDir();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
