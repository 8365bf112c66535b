#include "platform/window/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// What a later start sends, and what the running copy answers once its window is in front.
constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";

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

} // namespace

struct SingleInstance::Impl {
    QString lock_path, server_name;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    std::function<void()> raise;

    // Sends the request over a connected socket; true when the running copy answered.
    static bool AskToRaise(QLocalSocket& socket, QDeadlineTimer deadline) {
        socket.write(kRaise, sizeof kRaise - 1);
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
        QByteArray answer;
        while (!answer.contains('\n')) {
            if (socket.bytesAvailable() == 0 &&
                !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return false;
            answer += socket.readAll();
        }
        return answer == kRaised;
    }

    void Serve(QLocalSocket* client) {
        QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
            if (!client->canReadLine())
                return;
            const QByteArray request = client->readLine();
            if (request == kRaise) {
                if (raise)
                    raise();
                client->write(kRaised, sizeof kRaised - 1);
            }
            client->disconnectFromServer();
        });
    }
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
    const QString path = RuntimeDir() + QLatin1Char('/') + Key(data_dir) + QStringLiteral(".sock");
    // Too long a path: the bare name, which Qt puts in the temporary directory.
    return QFile::encodeName(path).size() <= kMaxSocketPath ? path : Key(data_dir);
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
        QLocalSocket socket;
        socket.connectToServer(impl_->server_name);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
            return Impl::AskToRaise(socket, deadline) ? Claim::kHandedOver : Claim::kNoAnswer;
        if (deadline.hasExpired())
            return Claim::kNoAnswer;
        QThread::msleep(10);
    }
}

bool SingleInstance::Listen(std::function<void()> raise) {
    if (!impl_->lock)
        return false;
    impl_->raise = std::move(raise);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that died; this copy holds the lock, so it is no one's.
    QLocalServer::removeServer(impl_->server_name);
    if (!server->listen(impl_->server_name))
        return false;
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] {
        while (QLocalSocket* client = impl_->server->nextPendingConnection())
            impl_->Serve(client);
    });
    impl_->server = std::move(server);
    return true;
}
