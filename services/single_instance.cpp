#include "services/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// What a later start sends, and what the running copy answers once its window is in front.
constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
// A request is one short line; a peer that sends more is not a copy of this program.
constexpr qint64 kMaxRequest = 64;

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

// Whether the process at the other end runs as this user: no one else may ask this copy
// anything, nor answer for it (the socket may lie in the shared temporary directory).
bool PeerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                        &size) == 0 &&
           peer.uid == ::getuid();
}

// Sends the request over a connected socket; true when the running copy answered.
bool AskToRaise(QLocalSocket& socket, const QDeadlineTimer& deadline) {
    if (!PeerIsThisUser(socket))
        return false;
    socket.write(kRaise, sizeof kRaise - 1);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kMaxRequest ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return socket.readLine(kMaxRequest + 1) == kRaised;
}

// Answers one later start: brings the window to the front when it asks, and closes.
void Serve(QLocalSocket* peer, const std::function<void()>& raise) {
    QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    if (!PeerIsThisUser(*peer)) {
        peer->abort();
        peer->deleteLater();
        return;
    }
    const auto read = [peer, raise] {
        if (!peer->canReadLine()) {
            // The rest of the line may still come; too long a line is not ours.
            if (peer->bytesAvailable() > kMaxRequest) {
                peer->abort();
                peer->deleteLater();
            }
            return;
        }
        if (peer->readLine(kMaxRequest + 1) == kRaise) {
            if (raise)
                raise();
            peer->write(kRaised, sizeof kRaised - 1);
        }
        // Answered, or not a request of ours: done with this one, once the answer is out.
        peer->disconnectFromServer();
    };
    QObject::connect(peer, &QLocalSocket::readyRead, peer, read);
    if (peer->bytesAvailable() > 0)
        read();
}

} // namespace

struct SingleInstance::Impl {
    QString lock_path, server_name;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
};

SingleInstance::SingleInstance(const QString& data_dir) : impl_(std::make_unique<Impl>()) {
    impl_->lock_path = LockPath(data_dir);
    impl_->server_name = ServerName(data_dir);
}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock, so that a start that finds the lock free never finds
    // this copy's socket still answering.
    impl_->server.reset();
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
    for (;;) {
        if (lock->tryLock(0)) {
            impl_->lock = std::move(lock);
            return Claim::kFirst;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return Claim::kNoLock;
        // The owner lives; it answers once it has made its socket, soon after taking the lock.
        // Without an event loop the socket's calls wait by themselves; a copy whose queue of
        // starts is full is waited for until the deadline (Qt warns that it cannot arm its
        // retry timer, and retries all the same).
        QLocalSocket socket;
        socket.connectToServer(impl_->server_name);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
            return AskToRaise(socket, deadline) ? Claim::kHandedOver : Claim::kNoAnswer;
        if (deadline.hasExpired())
            return Claim::kNoAnswer;
        QThread::msleep(10);
    }
}

bool SingleInstance::Listen(std::function<void()> raise) {
    if (!impl_->lock || impl_->server)
        return false;
    auto server = std::make_unique<QLocalServer>();
    // The socket file is for this user alone.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that died; this copy holds the lock, so it is no one's.
    QLocalServer::removeServer(impl_->server_name);
    if (!server->listen(impl_->server_name))
        return false;
    QLocalServer* listening = server.get();
    QObject::connect(listening, &QLocalServer::newConnection, listening,
                     [listening, raise = std::move(raise)] {
                         while (QLocalSocket* peer = listening->nextPendingConnection())
                             Serve(peer, raise);
                     });
    impl_->server = std::move(server);
    return true;
}
