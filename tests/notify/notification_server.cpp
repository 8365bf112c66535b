/*
 * Answers notification calls on a private bus connection, exporting the object's slots so that Qt
 * turns incoming messages into method calls. Notify logs its arguments and hands out an id, which
 * a test can pass to Invoke to send a signal back. When calls are held, Hold keeps the messages
 * and the destructor answers them with an error.
 */
#include "notify/notification_server.h"

namespace {
const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
// Ids go on from one server to the next, so that a test never takes a signal of an earlier
// server's notification for one of its own.
uint next_id = 1;
// Qt shares connections by name, so a fresh number gives each server its own.
int next_connection = 0;
} // namespace

NotificationServer::NotificationServer(QStringList capabilities, bool hold_calls)
    : name_(QStringLiteral("notification-server-%1").arg(++next_connection)),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)),
      capabilities_(std::move(capabilities)), hold_calls_(hold_calls) {
    // The object goes up before the name, so a client that sees the name finds the object there.
    registered_ = bus_.isConnected() &&
                  bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                  bus_.registerService(kService);
}

NotificationServer::~NotificationServer() {
    // The name is given back before the connection goes, so that the next server can take
    // it at once.
    for (const QDBusMessage& call : held_)
        bus_.send(call.createErrorReply(QDBusError::NoReply, QStringLiteral("server gone")));
    if (registered_)
        bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(name_);
}

void NotificationServer::Hold(const QDBusMessage& message) {
    // With a delayed reply Qt drops the slot's return value, so the caller goes on waiting.
    message.setDelayedReply(true);
    held_.push_back(message);
}

QStringList NotificationServer::GetCapabilities(const QDBusMessage& message) {
    ++calls;
    if (hold_calls_)
        Hold(message);
    return capabilities_;
}

uint NotificationServer::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap& hints,
                                int expire_timeout, const QDBusMessage& message) {
    ++calls;
    if (hold_calls_)
        Hold(message);
    // Zero asks for a new id: the first call gets 1, and a later one replacing 1 gets 1 again
    // without advancing the counter.
    const uint id = replaces_id ? replaces_id : next_id++;
    received.push_back(
        {id, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
    return id;
}

void NotificationServer::CloseNotification(uint id) {
    QDBusMessage closed = QDBusMessage::createSignal(kPath, kInterface, "NotificationClosed");
    // Reason 3 in the notification specification: closed by a CloseNotification call.
    closed << id << 3u;
    bus_.send(closed);
}

// Qt sends the return value first, then the reference parameters in order.
QString NotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                 QString& protocol_version) {
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    protocol_version = QStringLiteral("1.2");
    return QStringLiteral("notification-server");
}

// The id is not checked against those received, so a test can signal for a foreign notification.
void NotificationServer::Invoke(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "ActionInvoked");
    signal << id << action;
    bus_.send(signal);
}
