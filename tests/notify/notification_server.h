#pragma once

// A stand-in for the desktop's notification service: it takes the name
// org.freedesktop.Notifications on the session bus through a connection of its own, records
// each notification and emits the signals a click would.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

struct ReceivedNotification {
    uint id = 0;
    QString app_name;
    uint replaces_id = 0;
    QString app_icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expire_timeout = 0;
};

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // capabilities: what GetCapabilities answers. hold_calls: every call is taken and never
    // answered, as by a server that hangs.
    explicit NotificationServer(QStringList capabilities = {QStringLiteral("actions")},
                                bool hold_calls = false);
    ~NotificationServer() override;

    // Whether it owns the name.
    bool Registered() const { return registered_; }
    // Emits ActionInvoked for a notification, as a click (action "default") does.
    void Invoke(uint id, const QString& action);

    std::vector<ReceivedNotification> received;
    int calls = 0;

public slots:
    QStringList GetCapabilities(const QDBusMessage& message);
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expire_timeout, const QDBusMessage& message);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& protocol_version);

private:
    void Hold(const QDBusMessage& message);

    QString name_;
    QDBusConnection bus_;
    QStringList capabilities_;
    bool hold_calls_;
    bool registered_ = false;
    std::vector<QDBusMessage> held_;
};
