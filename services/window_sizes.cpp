#include "services/window_sizes.h"

#include "services/program_settings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

QString KeyOf(const std::string& name) {
    return QStringLiteral("Windows/") + QString::fromStdString(name);
}

// Larger than any screen: a value past it was not written by this program.
constexpr int kLargest = 1 << 15;

} // namespace

std::optional<QSize> RememberedWindowSize(const std::string& name) {
    const std::string path = ProgramSettingsPath();
    if (name.empty() || path.empty() || !ProgramSettingsSafeToOpen(path))
        return std::nullopt;
    const QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    const QVariant value = settings.value(KeyOf(name));
    if (value.typeId() != QMetaType::QSize)
        return std::nullopt;
    const QSize size = value.toSize();
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kLargest ||
        size.height() > kLargest)
        return std::nullopt;
    return size;
}

bool RememberWindowSize(const std::string& name, QSize size) {
    const std::string path = ProgramSettingsPath();
    if (name.empty() || path.empty() || !ProgramSettingsSafeToOpen(path) || size.isEmpty())
        return false;
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    settings.setValue(KeyOf(name), size);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
