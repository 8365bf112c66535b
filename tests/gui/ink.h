#pragma once

// Reading what a widget shows from its picture: where text and marks are drawn (their ink)
// against the colour they are drawn on, in logical pixels whatever the screen's scale.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// A colour's grey as stored (not its share of light): text is drawn blending its colour
// into the ground's as stored, so a pixel's grey lies between theirs as far as the pixel is
// covered, for dark text on light and light on dark alike.
inline double InkGrey(const QColor& c) {
    return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
}

// A widget's picture, with its scale.
struct Picture {
    explicit Picture(QWidget* w) : image(w->grab().toImage()), scale(w->devicePixelRatioF()) {}
    Picture(QImage picture, double at_scale) : image(std::move(picture)), scale(at_scale) {}
    QImage image;
    double scale;

    // How far a pixel stands from ground, from 0 (not at all) to 1 (as far as text does).
    double Ink(int x, int y, const QColor& ground, const QColor& text) const {
        const double full = std::abs(InkGrey(text) - InkGrey(ground));
        const double here = std::abs(InkGrey(image.pixelColor(x, y)) - InkGrey(ground));
        return full > 0 ? std::min(1.0, here / full) : 0;
    }
    // The columns (in device pixels) of area (in logical pixels) holding ink: a pixel at
    // least a third as far from ground as text is.
    std::vector<bool> InkColumns(const QRect& area, const QColor& ground,
                                 const QColor& text) const {
        const QRect r = Device(area).intersected(image.rect());
        std::vector<bool> columns(static_cast<std::size_t>(std::max(0, r.width())), false);
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom() && !columns[x - r.left()]; ++y)
                columns[x - r.left()] = Ink(x, y, ground, text) > 0.33;
        return columns;
    }
    // The first column of area (logical pixels, fractional) that holds ink; -1 for none.
    double FirstInk(const QRect& area, const QColor& ground, const QColor& text) const {
        const std::vector<bool> columns = InkColumns(area, ground, text);
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i])
                return area.left() + i / scale;
        return -1;
    }
    // The first run of ink from the left of area, as wide as it goes until two logical
    // pixels hold none, and as tall as its ink (logical pixels); empty when there is none.
    // A mark's thin lines are drawn lighter than text: a tenth of text's distance from
    // ground counts.
    QRectF FirstMark(const QRect& area, const QColor& ground, const QColor& text) const {
        const QRect r = Device(area).intersected(image.rect());
        const int gap = static_cast<int>(std::lround(2 * scale));
        int left = -1, right = -1, top = -1, bottom = -1;
        for (int x = r.left(); x <= r.right(); ++x) {
            bool inked = false;
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (Ink(x, y, ground, text) > 0.1) {
                    inked = true;
                    top = top < 0 ? y : std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            if (inked && left < 0)
                left = x;
            if (inked)
                right = x;
            else if (left >= 0 && x - right >= gap)
                break;
        }
        if (left < 0)
            return QRectF();
        return QRectF(left / scale, top / scale, (right - left + 1) / scale,
                      (bottom - top + 1) / scale);
    }
    // The ink within area, summed: how much is drawn there, in logical pixels' worth.
    double InkMass(const QRect& area, const QColor& ground, const QColor& text) const {
        const QRect r = Device(area).intersected(image.rect());
        double mass = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                mass += Ink(x, y, ground, text);
        return mass / (scale * scale);
    }
    QRect Device(const QRect& logical) const {
        return QRect(static_cast<int>(std::lround(logical.x() * scale)),
                     static_cast<int>(std::lround(logical.y() * scale)),
                     static_cast<int>(std::lround(logical.width() * scale)),
                     static_cast<int>(std::lround(logical.height() * scale)));
    }
};
