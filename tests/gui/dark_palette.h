#pragma once

// A dark desktop palette for the GUI tests, as many dark themes have it, and a run in the
// light and the dark palette for the tests' screenshots.

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QPalette>
#include <QStyle>

#include <functional>

inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
    p.setColor(QPalette::BrightText, Qt::red);
    // As many dark themes have it: white on a middle blue, too little contrast by itself.
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.darker(120));
    p.setColor(QPalette::Dark, window.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    return p;
}

// The build's screenshot folder; a run on another screen (the test command's run at twice
// the scale, say) names a folder of its own in it with QUILLANE_SCREENSHOT_SET.
inline QString ScreenshotDir() {
    QString out = QString(QUILLANE_SCREENSHOT_DIR);
    const QString set = qEnvironmentVariable("QUILLANE_SCREENSHOT_SET");
    if (!set.isEmpty())
        out += QLatin1Char('/') + set;
    QDir().mkpath(out);
    return out;
}

// Runs act with the application in the style's light palette and then in the dark one, with
// the look's name ("light", "dark") and the build's screenshot folder, made if need be; the
// application's palette is put back after.
inline void InLightAndDark(
    const std::function<void(const char* look, const QPalette& palette, const QString& out)>& act) {
    const QPalette saved = QApplication::palette();
    const QString out = ScreenshotDir();
    const std::pair<const char*, QPalette> palettes[] = {
        {"light", QApplication::style()->standardPalette()},
        {"dark", DarkPalette()},
    };
    for (const auto& [look, palette] : palettes) {
        QApplication::setPalette(palette);
        act(look, palette, out);
    }
    QApplication::setPalette(saved);
}
