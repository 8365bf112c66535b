#include "services/notify/desktop_notifier.h"

#include "services/notify/bus_probe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";

// A bus that has not answered a connection of our own in this time is taken for hung: the bus
// library is never given it, as it would wait for it far longer (see bus_probe.h). A bus
// answers at once, on a loaded machine too; the time only says when a hung one is given up,
// as the notifier's end stops the wait at once.
constexpr int kBusAnswerMs = 10000;

// The session bus's address as the bus library finds it, empty when none is named. Without
// one, the library would start a bus of its own through dbus-launch on an X display, which
// costs a process and time for a desktop that has no notifications to show.
std::string SessionBusAddress() {
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return named.toStdString();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    const std::filesystem::path bus = std::filesystem::path(runtime.toStdString()) / "bus";
    std::error_code error;
    if (!std::filesystem::is_socket(bus, error))
        return {};
    return "unix:path=" + EscapeBusAddressValue(bus.string());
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
    // Readable once the notifier goes: the bus's check stops waiting, and the bus library is
    // not given the bus after all.
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> stopping{false};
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
    // The connecting thread posts to the link, which goes after it. Stopped first, it ends at
    // once unless the bus library is connecting to a bus that has just answered.
    impl_->stopping = true;
    if (impl_->stop >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(impl_->stop, &one, sizeof one);
    }
    if (impl_->connector.joinable())
        impl_->connector.join();
    if (impl_->stop >= 0)
        ::close(impl_->stop);
}

bool DesktopNotifier::Show(const std::string& summary, const std::string& body) {
    std::string address = SessionBusAddress();
    if (address.empty())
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
    // the process's one session bus connection, used from the window's thread after. The
    // bus library is given only a bus that has answered a check of our own in time: it would
    // wait far longer, and the program's end with it.
    impl_->connector = std::thread([impl = impl_.get(), address = std::move(address)] {
        const BusAnswer answer = ProbeBus(address, kBusAnswerMs, impl->stop);
        const bool connected = (answer == BusAnswer::kAnswers || answer == BusAnswer::kUnchecked) &&
                               !impl->stopping && QDBusConnection::sessionBus().isConnected();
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
