/*
 * Bridges the program's Windows-1252 text, dialog units and picture names to Qt's strings, pixels
 * and icons. MetricsFor derives the base units from the dialog's font, and ToPixels then scales
 * template coordinates with them. Text typed by the user passes Cp1252Validator, so that FromQt
 * can turn it into bytes.
 */
#include "platform/window/qt_support.h"

#include "platform/cp1252.h"
#include "platform/window/resource_set.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>

QString ToQt(std::string_view cp1252) {
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

std::string FromQt(const QString& text) {
    std::string out;
    for (char32_t c : text.toStdU32String()) {
        // A character without a Windows-1252 byte is dropped, so the result can be shorter than
        // the text.
        int byte = Cp1252ByteOf(c);
        if (byte >= 0)
            out.push_back(static_cast<char>(byte));
    }
    return out;
}

QValidator::State Cp1252Validator::validate(QString& input, int& /*pos*/) const {
    for (char32_t c : input.toStdU32String())
        if (!IsCp1252Char(c))
            return Invalid;
    if (upper_)
        input = input.toUpper();
    return Acceptable;
}

QRect DialogMetrics::ToPixels(int x, int y, int cx, int cy) const {
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}

int AverageLetterWidth(const QFont& font) {
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halves with rounding: 52 letters 338 pixels wide give 338 / 26 = 13, then 14 / 2 = 7.
    return (width / 26 + 1) / 2;
}

DialogMetrics MetricsFor(const DialogTemplate& dialog) {
    DialogMetrics m;
    m.font = QFont(QApplication::font().family());
    // A template without a font size counts as 8 points, which gives a 9-point font.
    m.font.setPointSize((dialog.font_points > 0 ? dialog.font_points : 8) + 1);
    m.base_x = AverageLetterWidth(m.font);
    m.base_y = QFontMetrics(m.font).height();
    return m;
}

void EnsureResources() {
#ifdef QUILLANE_HAVE_QRC
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
#endif
}

QIcon LoadImage(const QString& name) {
    EnsureResources();
    for (const char* ext : {".svg", ".png"}) {
        QString path = QStringLiteral(":/resources/images/") + name + QLatin1String(ext);
        if (QFile::exists(path))
            return QIcon(path);
    }
    // A null icon makes FaceButton draw a plain button.
    return QIcon();
}
