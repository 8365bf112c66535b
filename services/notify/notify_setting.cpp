#include "services/notify/notify_setting.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {

const char kKey[] = "Notifications/NotifyWhenDue";
// Far more than the file ever holds; a larger one is not ours to read whole.
constexpr std::uintmax_t kMaxSize = 64 * 1024;

// Whether QSettings may open the file: it is not there, or a regular file of a sane size.
// A fifo or a device would block the read or never end it.
bool SafeToOpen(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    if (error || status.type() != std::filesystem::file_type::regular)
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size <= kMaxSize;
}

} // namespace

std::string NotifySettingsPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return (config + QStringLiteral("/quillane/quillane.conf")).toStdString();
}

bool NotifyWhenDue() {
    const std::string path = NotifySettingsPath();
    if (path.empty() || !SafeToOpen(path))
        return true;
    const QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return true;
    return settings.value(kKey).toString().trimmed().compare(QLatin1String("false"),
                                                             Qt::CaseInsensitive) != 0;
}

bool SetNotifyWhenDue(bool on) {
    const std::string path = NotifySettingsPath();
    if (path.empty() || !SafeToOpen(path))
        return false;
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    settings.setValue(kKey, on);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
