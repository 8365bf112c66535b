#include "services/notify/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";

// Whether a session bus is named at all. Without an address, the bus library would start a
// bus of its own through dbus-launch on an X display, which costs a process and time for a
// desktop that has no notifications to show.
bool SessionBusNamed() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    std::error_code error;
    return std::filesystem::is_socket(std::filesystem::path(runtime.toStdString()) / "bus", error);
}

// The bus's signals come to a QObject's slots.
class NotifierLink : public QObject {
    Q_OBJECT
public:
    std::function<void()> activated;
    // The server's id of the notification shown last, 0 while none is.
    uint shown = 0;
    bool listening = false;

public slots:
    void ActionInvoked(uint id, const QString& action) {
        if (id != 0 && id == shown && action == QLatin1String("default") && activated)
            activated();
    }
    void NotificationClosed(uint id, uint) {
        if (id == shown)
            shown = 0;
    }
};

} // namespace

struct DesktopNotifier::Impl {
    NotifierLink link;
    std::thread connector;
    bool connected = false;
    // What to show once connected; sent at most once.
    std::optional<std::pair<QString, QString>> pending;

    void SendPending() {
        if (!pending)
            return;
        const QString summary = pending->first;
        const QString body = pending->second;
        pending.reset();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!link.listening) {
            // From any sender: the ids tell ours apart, and the service may change hands.
            bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), &link,
                        SLOT(ActionInvoked(uint, QString)));
            bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), &link,
                        SLOT(NotificationClosed(uint, uint)));
            link.listening = true;
        }
        // The server's capabilities first, which also finds out whether there is one: when
        // the call fails, nothing more is sent.
        const QDBusMessage ask =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), &link);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &link,
                         [this, bus, summary, body](QDBusPendingCallWatcher* done) {
                             done->deleteLater();
                             const QDBusPendingReply<QStringList> reply = *done;
                             if (reply.isError())
                                 return;
                             Notify(bus, summary, body,
                                    reply.value().contains(QLatin1String("body-markup")));
                         });
    }

    void Notify(QDBusConnection bus, const QString& summary, QString body, bool markup) {
        // A server that reads markup in the body would take "Tom & Jerry" for a broken tag.
        if (markup)
            body = body.toHtmlEscaped();
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
        call << QStringLiteral("Quillane") << link.shown << QStringLiteral("quillane") << summary
             << body << QStringList{QStringLiteral("default"), QStringLiteral("Show")}
             << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("quillane")}} << -1;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &link);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &link,
                         [this](QDBusPendingCallWatcher* done) {
                             done->deleteLater();
                             const QDBusPendingReply<uint> reply = *done;
                             if (!reply.isError())
                                 link.shown = reply.value();
                         });
    }
};

DesktopNotifier::DesktopNotifier(std::function<void()> activated)
    : impl_(std::make_unique<Impl>()) {
    impl_->link.activated = std::move(activated);
}

DesktopNotifier::~DesktopNotifier() {
    // The connecting thread posts to the link, which goes after it.
    if (impl_->connector.joinable())
        impl_->connector.join();
}

bool DesktopNotifier::Show(const std::string& summary, const std::string& body) {
    if (!SessionBusNamed())
        return false;
    impl_->pending = {QString::fromStdString(summary), QString::fromStdString(body)};
    if (impl_->connected) {
        impl_->SendPending();
        return true;
    }
    if (impl_->connector.joinable())
        return true; // sent once connected: the latest texts
    // Connecting waits for the bus's answer (and loads the bus library): in a thread of its
    // own, so that the window's start and its loop never wait for it. The connection is
    // the process's one session bus connection, used from the window's thread after.
    impl_->connector = std::thread([impl = impl_.get()] {
        const bool connected = QDBusConnection::sessionBus().isConnected();
        QMetaObject::invokeMethod(
            &impl->link,
            [impl, connected] {
                impl->connected = connected;
                if (connected)
                    impl->SendPending();
            },
            Qt::QueuedConnection);
    });
    return true;
}

#include "desktop_notifier.moc"
