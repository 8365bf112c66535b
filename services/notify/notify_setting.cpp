#include "services/notify/notify_setting.h"

#include "services/program_settings.h"

#include <QSettings>
#include <QString>

namespace {
const char kKey[] = "Notifications/NotifyWhenDue";
} // namespace

std::string NotifySettingsPath() {
    return ProgramSettingsPath();
}

bool NotifyWhenDue() {
    const std::string path = NotifySettingsPath();
    if (path.empty() || !ProgramSettingsSafeToOpen(path))
        return true;
    const QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return true;
    return settings.value(kKey).toString().trimmed().compare(QLatin1String("false"),
                                                             Qt::CaseInsensitive) != 0;
}

bool SetNotifyWhenDue(bool on) {
    const std::string path = NotifySettingsPath();
    if (path.empty() || !ProgramSettingsSafeToOpen(path))
        return false;
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    settings.setValue(kKey, on);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
