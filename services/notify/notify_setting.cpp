/*
 * Keeps one on/off choice as the text true or false in the program's settings.
 */
#include "services/notify/notify_setting.h"

#include "services/program_settings.h"

#include <QString>

namespace {

const char kKey[] = "Notifications/NotifyWhenDue";

} // namespace

std::string NotifySettingsPath() {
    return ProgramSettingsPath();
}

bool NotifyWhenDue() {
    // A null value turns into empty text, so on; "FALSE" means off, yet "0" stays on.
    return ProgramSetting(kKey).toString().trimmed().compare(QLatin1String("false"),
                                                             Qt::CaseInsensitive) != 0;
}

bool SetNotifyWhenDue(bool on) {
    return SetProgramSetting(kKey, on ? QStringLiteral("true") : QStringLiteral("false"));
}
