/*
 * Converts the calendar folder between the file system's bytes and the QString kept under one
 * settings key; reading gives an empty string for a relative path.
 */
#include "services/calendar_folder_setting.h"

#include "services/program_settings.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace {

const char kKey[] = "Calendar/Folder";

} // namespace

std::string CalendarFolderSetting() {
    const QString folder = ProgramSetting(kKey).toString();
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};
    return QFile::encodeName(folder).toStdString();
}

bool SetCalendarFolderSetting(const std::string& folder) {
    return SetProgramSetting(kKey, QFile::decodeName(QByteArray::fromStdString(folder)));
}
