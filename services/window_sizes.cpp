/*
 * Stores each window's size as a QSize under a settings key built from its name, and checks what
 * it reads back before handing it out.
 */
#include "services/window_sizes.h"

#include "services/program_settings.h"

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
    if (name.empty())
        return std::nullopt;
    // The UTF-8 buffer is a temporary, so the key pointer is valid only during this call.
    const QVariant value = ProgramSetting(KeyOf(name).toUtf8().constData());
    if (value.typeId() != QMetaType::QSize)
        return std::nullopt;
    const QSize size = value.toSize();
    // The bound is inclusive: a width of 32768 passes, 32769 gives none.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kLargest ||
        size.height() > kLargest)
        return std::nullopt;
    return size;
}

bool RememberWindowSize(const std::string& name, QSize size) {
    // isEmpty holds when either side is zero or less, so 0x600 is refused.
    if (name.empty() || size.isEmpty())
        return false;
    return SetProgramSetting(KeyOf(name).toUtf8().constData(), size);
}
