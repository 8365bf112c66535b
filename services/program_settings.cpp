#include "services/program_settings.h"

#include "core/xdg_dirs.h"

#include <QSettings>

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {

// Far more than the file ever holds; a larger one is not ours to read whole.
constexpr std::uintmax_t kMaxSize = 64 * 1024;

// Whether QSettings may open the file: it is not there, or a regular file of a sane size.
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

std::string ProgramSettingsPath() {
    const std::string config = XdgBaseDir(XdgDir::kConfig);
    return config.empty() ? config : config + "/quillane/quillane.conf";
}

QVariant ProgramSetting(const char* key) {
    const std::string path = ProgramSettingsPath();
    if (path.empty() || !SafeToOpen(path))
        return {};
    const QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return {};
    return settings.value(QString::fromUtf8(key));
}

bool SetProgramSetting(const char* key, const QVariant& value) {
    const std::string path = ProgramSettingsPath();
    if (path.empty() || !SafeToOpen(path))
        return false;
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    settings.setValue(QString::fromUtf8(key), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
