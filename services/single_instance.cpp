#include "services/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What a later start sends, and what the running copy answers once its window is in front.
constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
// A request is one short line; a peer that sends more is not a copy of this program.
constexpr qint64 kMaxRequest = 64;
// A later start says its line at once: a peer that has said nothing by then is dropped, and
// no more than this many are served at a time (the others wait in the socket's queue).
constexpr int kPeerMs = 2000;
constexpr int kMaxPeers = 16;
constexpr int kQueue = 50;
// After a failed accept (the descriptor limit reached) the socket is left alone this long:
// it stays readable, and trying again at once would only spin.
constexpr int kAcceptPauseMs = 250;
// A lock file that names no owner is one a copy is still writing; unreadable this long, it
// is left from a copy that died in between.
constexpr int kUnreadableLockMs = 1000;

// A socket's path must fit sockaddr_un (108 bytes with its terminating zero).
constexpr qsizetype kMaxSocketPath = 100;

QString Key(const QString& data_dir) {
    QString dir = QFileInfo(data_dir).canonicalFilePath();
    if (dir.isEmpty())
        dir = QDir(data_dir).absolutePath();
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(dir), QCryptographicHash::Sha256);
    return QStringLiteral("quillane-") + QString::fromLatin1(hash.left(8).toHex());
}

// A directory no one else can enter or swap out: ours, a real directory (not a link) with
// no access for others, in a parent that only we or root may change (or that is sticky,
// as /tmp is, so that no one else may rename our entry in it).
bool IsPrivateDir(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parent = slash > 0 ? path.left(slash) : QByteArray("/");
    struct stat above {};
    return ::stat(parent.constData(), &above) == 0 &&
           (above.st_uid == ::getuid() || above.st_uid == 0) &&
           ((above.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (above.st_mode & S_ISVTX) != 0);
}

bool FitsSocketPath(const QString& dir) {
    return QFile::encodeName(dir + QStringLiteral("/quillane-0123456789abcdef.sock")).size() <=
           kMaxSocketPath;
}

// The runtime directory the desktop gives, where it is what it must be; Qt's own fallback
// (/tmp/runtime-<user>) is not used, as another user may have made it first.
QString RuntimeDir() {
    const QString xdg = QDir::cleanPath(QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")));
    if (xdg.startsWith(QLatin1Char('/')) && IsPrivateDir(xdg) && FitsSocketPath(xdg))
        return xdg;
    const QString own = SingleInstance::FallbackDir();
    // Made here with no access for others, or already there: then it must pass as ours.
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return IsPrivateDir(own) && FitsSocketPath(own) ? own : QString();
}

// The lock's or the socket's path for a data directory, in dir; empty when there is no dir.
QString PathIn(const QString& dir, const QString& data_dir, const QString& extension) {
    return dir.isEmpty() ? dir : dir + QLatin1Char('/') + Key(data_dir) + extension;
}

// An entry of our private directory that is not of the kind we make there, or not ours,
// was made by no copy of this program: it is removed rather than taken for one. False when
// it is still there.
bool ClearForeign(const QString& path, mode_t kind) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if ((info.st_mode & S_IFMT) == kind && info.st_uid == ::getuid())
        return true;
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

// Whether the process at the other end runs as this user: no one else may ask this copy
// anything, nor answer for it.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// The socket's address for path; false when it does not fit.
bool AddressOf(const QByteArray& path, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// Waits until fd is ready for events, or the deadline passes.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd watch{fd, events, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A connection to the running copy's socket at path, -1 when it cannot be had now: nothing
// listens there yet, or its queue is full.
int ConnectTo(const QString& path) {
    sockaddr_un address;
    if (!AddressOf(QFile::encodeName(path), &address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int status;
    do
        status = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (status != 0 && errno == EINTR);
    if (status != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the request over a connected socket; true when the running copy answered.
bool AskToRaise(int fd, const QDeadlineTimer& deadline) {
    if (!PeerIsThisUser(fd))
        return false;
    // A few bytes into an empty connection: sent whole, or not at all.
    if (!WaitFor(fd, POLLOUT, deadline) ||
        ::send(fd, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL) != sizeof kRaise - 1)
        return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        char buffer[kMaxRequest + 1];
        if (answer.size() > kMaxRequest || !WaitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            return false;
        if (got > 0)
            answer.append(buffer, got);
    }
    return answer.left(answer.indexOf('\n') + 1) == kRaised;
}

// One later start being answered: brings the window to the front when it asks, and ends. A
// peer that does not ask in time is dropped. It deletes itself when done.
class Peer : public QObject {
public:
    Peer(int fd, std::function<void()> raise, QObject* parent)
        : QObject(parent), fd_(fd), raise_(std::move(raise)),
          notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
        QTimer::singleShot(kPeerMs, this, [this] { Done(); });
    }
    ~Peer() override {
        delete notifier_;
        ::close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

private:
    void Read() {
        char buffer[kMaxRequest + 1];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            Done(); // gone, or the connection failed
            return;
        }
        request_.append(buffer, got);
        const qsizetype end = request_.indexOf('\n');
        if (end < 0) {
            // The rest of the line may still come; too long a line is not ours.
            if (request_.size() > kMaxRequest)
                Done();
            return;
        }
        if (request_.left(end + 1) == kRaise) {
            if (raise_)
                raise_();
            // A few bytes into an empty connection: they go at once, before the close.
            [[maybe_unused]] const ssize_t sent =
                ::send(fd_, kRaised, sizeof kRaised - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        // Answered, or not a request of ours: done with this one.
        Done();
    }
    void Done() {
        notifier_->setEnabled(false);
        deleteLater();
    }

    int fd_;
    std::function<void()> raise_;
    QByteArray request_;
    QSocketNotifier* notifier_;
};

// The listening socket, made and accepted on here rather than by QLocalServer: when accept
// fails (the descriptor limit reached), QLocalServer closes its socket for good and removes
// its file, and no later start could find this copy again. Its connections are plain sockets
// too: a line each way needs no network library, and the program starts without loading one.
class Listener {
public:
    Listener(int fd, QByteArray path, std::function<void()> raise)
        : fd_(fd), path_(std::move(path)), raise_(std::move(raise)),
          notifier_(new QSocketNotifier(fd_, QSocketNotifier::Read, &owner_)) {
        QObject::connect(notifier_, &QSocketNotifier::activated, &owner_, [this] { Accept(); });
    }
    ~Listener() {
        // The peers and the notifier go first, then the socket and its file (ours: this copy
        // holds the lock).
        closing_ = true;
        qDeleteAll(owner_.children());
        ::close(fd_);
        ::unlink(path_.constData());
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    void Accept() {
        while (peers_ < kMaxPeers) {
            const int peer_fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer_fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    notifier_->setEnabled(false);
                    QTimer::singleShot(kAcceptPauseMs, notifier_, [this] { Resume(); });
                }
                return;
            }
            if (!PeerIsThisUser(peer_fd)) {
                ::close(peer_fd);
                continue;
            }
            auto* peer = new Peer(peer_fd, raise_, &owner_);
            ++peers_;
            QObject::connect(peer, &QObject::destroyed, &owner_, [this] {
                --peers_;
                Resume();
            });
        }
        // Full: the rest wait in the socket's queue until a peer goes.
        notifier_->setEnabled(false);
    }
    void Resume() {
        if (!closing_ && peers_ < kMaxPeers && !notifier_->isEnabled())
            notifier_->setEnabled(true);
    }

    int fd_;
    QByteArray path_;
    std::function<void()> raise_;
    QObject owner_; // parent of the notifier and the peers
    QSocketNotifier* notifier_;
    int peers_ = 0;
    bool closing_ = false;
};

// A listening socket at path, for this user alone; -1 when it cannot be made.
int ListenAt(const QByteArray& path) {
    sockaddr_un address;
    if (!AddressOf(path, &address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // The directory already keeps others out; the socket's own mode says so too.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, kQueue) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

struct SingleInstance::Impl {
    QString lock_path, server_name;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<Listener> server;
};

SingleInstance::SingleInstance(const QString& data_dir) : impl_(std::make_unique<Impl>()) {
    // The directory is found (and made) once for both names.
    const QString dir = RuntimeDir();
    impl_->lock_path = PathIn(dir, data_dir, QStringLiteral(".lock"));
    impl_->server_name = PathIn(dir, data_dir, QStringLiteral(".sock"));
}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock, so that a start that finds the lock free never finds
    // this copy's socket still answering.
    impl_->server.reset();
    impl_->lock.reset();
}

QString SingleInstance::FallbackDir() {
    return QDir::tempPath() + QStringLiteral("/quillane-") + QString::number(::getuid());
}

QString SingleInstance::LockPath(const QString& data_dir) {
    return PathIn(RuntimeDir(), data_dir, QStringLiteral(".lock"));
}

QString SingleInstance::ServerName(const QString& data_dir) {
    return PathIn(RuntimeDir(), data_dir, QStringLiteral(".sock"));
}

SingleInstance::Claim SingleInstance::ClaimDirectory(int answer_ms) {
    if (impl_->lock_path.isEmpty())
        return Claim::kNoPrivateDir;
    // QLockFile's own helper beside the lock, taken while it removes a stale one.
    if (!ClearForeign(impl_->lock_path, S_IFREG) ||
        !ClearForeign(impl_->lock_path + QStringLiteral(".rmlock"), S_IFREG))
        return Claim::kNoLock;
    auto lock = std::make_unique<QLockFile>(impl_->lock_path);
    // The lock is held for the whole run, days perhaps: it is stale only when its owner has
    // died, never by its age.
    lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(answer_ms);
    QElapsedTimer unreadable;
    for (;;) {
        if (lock->tryLock(0)) {
            impl_->lock = std::move(lock);
            return Claim::kFirst;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return Claim::kNoLock;
        qint64 pid = 0;
        QString host, app;
        if (lock->getLockInfo(&pid, &host, &app)) {
            unreadable.invalidate();
        } else if (!unreadable.isValid()) {
            unreadable.start();
        } else if (unreadable.hasExpired(kUnreadableLockMs)) {
            // Its owner died between making it and writing its name in it.
            lock->removeStaleLockFile();
            unreadable.invalidate();
            continue;
        }
        // The owner lives; it answers once it has made its socket, soon after taking the lock.
        if (ClearForeign(impl_->server_name, S_IFSOCK)) {
            if (const int fd = ConnectTo(impl_->server_name); fd >= 0) {
                const bool raised = AskToRaise(fd, deadline);
                ::close(fd);
                return raised ? Claim::kHandedOver : Claim::kNoAnswer;
            }
        }
        if (deadline.hasExpired())
            return Claim::kNoAnswer;
        QThread::msleep(10);
    }
}

bool SingleInstance::Listen(std::function<void()> raise) {
    if (!impl_->lock || impl_->server)
        return false;
    const QByteArray path = QFile::encodeName(impl_->server_name);
    // A socket left by a copy that died; this copy holds the lock, so it is no one's.
    ::unlink(path.constData());
    const int fd = ListenAt(path);
    if (fd < 0)
        return false;
    impl_->server = std::make_unique<Listener>(fd, path, std::move(raise));
    return true;
}
