#include "services/program_settings.h"

#include <QStandardPaths>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {
// Far more than the file ever holds; a larger one is not ours to read whole.
constexpr std::uintmax_t kMaxSize = 64 * 1024;
} // namespace

std::string ProgramSettingsPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return (config + QStringLiteral("/quillane/quillane.conf")).toStdString();
}

bool ProgramSettingsSafeToOpen(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    if (error || status.type() != std::filesystem::file_type::regular)
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size <= kMaxSize;
}
