#include "platform/window/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The socket is a plain Unix stream socket watched by the event loop: Qt's local socket
// classes would bring in its network library, and with it a dozen more libraries at every
// start, for a line each way.

namespace {

// What a later start sends, and what the running copy answers once its window is in front.
constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
// A request is one short line; a peer that sends more is not a copy of this program.
constexpr std::size_t kMaxRequest = 64;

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

QString RuntimeDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

// An owned descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

bool AddressOf(const QByteArray& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// Whether the process at the other end runs as this user: no one else may ask this copy
// anything, nor answer for it.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Waits until fd is ready for events, or the deadline passes.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&p, 1, left < 0 ? -1 : static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Connects to a running copy's socket; an invalid descriptor when none listens there.
Fd ConnectTo(const QByteArray& path) {
    sockaddr_un address;
    if (!AddressOf(path, &address))
        return Fd();
    // Without blocking: a copy that has stopped answering with its queue full would hold a
    // blocking connect for ever.
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return Fd();
    int result;
    do
        result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    return result == 0 ? std::move(fd) : Fd();
}

// Sends the request over a connected socket; true when the running copy answered.
bool AskToRaise(int fd, const QDeadlineTimer& deadline) {
    if (!PeerIsThisUser(fd))
        return false;
    if (::send(fd, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL) != sizeof kRaise - 1)
        return false;
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        char buffer[32];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0 || answer.size() + static_cast<std::size_t>(got) > kMaxRequest)
            return false;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer == kRaised;
}

} // namespace

struct SingleInstance::Impl {
    QString lock_path, server_name;
    std::unique_ptr<QLockFile> lock;
    std::function<void()> raise;

    Fd server;
    QByteArray server_path; // the socket file this copy made, removed when it ends
    std::unique_ptr<QSocketNotifier> server_notifier;
    // The later starts connected and not yet answered, each with what it has sent so far.
    struct Client {
        Fd fd;
        std::unique_ptr<QSocketNotifier> notifier;
        std::string request;
    };
    std::map<int, Client> clients;

    void Accept() {
        for (;;) {
            Fd fd(::accept4(server.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN: none waiting; anything else: the next notice tries again
            }
            if (!PeerIsThisUser(fd.get()))
                continue;
            const int key = fd.get();
            Client& client = clients[key];
            client.fd = std::move(fd);
            client.notifier = std::make_unique<QSocketNotifier>(key, QSocketNotifier::Read);
            QObject::connect(client.notifier.get(), &QSocketNotifier::activated,
                             client.notifier.get(), [this, key] { Read(key); });
        }
    }

    void Read(int key) {
        const auto it = clients.find(key);
        if (it == clients.end())
            return;
        Client& client = it->second;
        for (;;) {
            char buffer[32];
            const ssize_t got = ::recv(key, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return; // the rest of the line is still to come
            if (got > 0)
                client.request.append(buffer, static_cast<std::size_t>(got));
            const bool line = client.request.find('\n') != std::string::npos;
            if (!line && got > 0 && client.request.size() <= kMaxRequest)
                continue;
            if (line && client.request == kRaise) {
                if (raise)
                    raise();
                // A few bytes into an empty socket buffer: this does not wait.
                (void)::send(key, kRaised, sizeof kRaised - 1, MSG_NOSIGNAL);
            }
            // Answered, ended early, or not a request of ours: done with this one. The
            // notifier goes later, as it is the one calling.
            client.notifier->setEnabled(false);
            client.notifier.release()->deleteLater();
            clients.erase(it);
            return;
        }
    }

    void StopListening() {
        clients.clear();
        server_notifier.reset();
        if (server) {
            server = Fd();
            ::unlink(server_path.constData());
        }
    }
};

SingleInstance::SingleInstance(const QString& data_dir) : impl_(std::make_unique<Impl>()) {
    impl_->lock_path = LockPath(data_dir);
    impl_->server_name = ServerName(data_dir);
}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock, so that a start that finds the lock free never finds
    // this copy's socket still answering.
    impl_->StopListening();
    impl_->lock.reset();
}

QString SingleInstance::LockPath(const QString& data_dir) {
    return RuntimeDir() + QLatin1Char('/') + Key(data_dir) + QStringLiteral(".lock");
}

QString SingleInstance::ServerName(const QString& data_dir) {
    const QString name = Key(data_dir) + QStringLiteral(".sock");
    const QString path = RuntimeDir() + QLatin1Char('/') + name;
    if (QFile::encodeName(path).size() <= kMaxSocketPath)
        return path;
    // Too long a path: the temporary directory, under this user's number, as no other user
    // is answered there.
    return QDir::tempPath() + QLatin1Char('/') + QString::number(::getuid()) + QLatin1Char('-') +
           name;
}

SingleInstance::Claim SingleInstance::ClaimDirectory(int answer_ms) {
    auto lock = std::make_unique<QLockFile>(impl_->lock_path);
    // The lock is held for the whole run, days perhaps: it is stale only when its owner has
    // died, never by its age.
    lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(answer_ms);
    const QByteArray server_path = QFile::encodeName(impl_->server_name);
    for (;;) {
        if (lock->tryLock(0)) {
            impl_->lock = std::move(lock);
            return Claim::kFirst;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return Claim::kNoLock;
        // The owner lives; it answers once it has made its socket, soon after taking the lock.
        if (const Fd socket = ConnectTo(server_path))
            return AskToRaise(socket.get(), deadline) ? Claim::kHandedOver : Claim::kNoAnswer;
        if (deadline.hasExpired())
            return Claim::kNoAnswer;
        QThread::msleep(10);
    }
}

bool SingleInstance::Listen(std::function<void()> raise) {
    if (!impl_->lock || impl_->server)
        return false;
    impl_->raise = std::move(raise);
    const QByteArray path = QFile::encodeName(impl_->server_name);
    sockaddr_un address;
    if (!AddressOf(path, &address))
        return false;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return false;
    // The socket file is made with the socket's own mode: for this user alone.
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
        return false;
    // A socket left by a copy that died; this copy holds the lock, so it is no one's.
    struct stat old;
    if (::lstat(path.constData(), &old) == 0 && S_ISSOCK(old.st_mode))
        ::unlink(path.constData());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    impl_->server_path = path;
    if (::listen(fd.get(), 8) != 0) {
        ::unlink(path.constData());
        return false;
    }
    impl_->server = std::move(fd);
    impl_->server_notifier =
        std::make_unique<QSocketNotifier>(impl_->server.get(), QSocketNotifier::Read);
    QObject::connect(impl_->server_notifier.get(), &QSocketNotifier::activated,
                     impl_->server_notifier.get(), [this] { impl_->Accept(); });
    return true;
}
