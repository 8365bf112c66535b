#pragma once

// A picture kept as the painter calls that draw it: what the SVG renderer does when it draws
// the picture, taken down once by tools/make_pictures during the build and played back here
// at whatever size is asked. The program draws its button faces and icon this way, without
// loading the SVG library.
//
// The stream (QDataStream, Qt 6.0 format): the magic, the picture's default size, the
// painter's render hints when the drawing began, then one step after another to kEnd. A
// transform is relative to the picture's own coordinates (its default size), an opacity to
// the painter's opacity when played.

#include <QByteArray>
#include <QSizeF>

#include <cstdint>
#include <vector>

class QPainter;
class QRectF;

namespace vector_picture {

constexpr std::uint32_t kMagic = 0x51564631; // "QVF1"

enum Step : std::uint8_t {
    kEnd = 0,
    kPen,         // QPen
    kBrush,       // QBrush
    kBrushOrigin, // QPointF
    kTransform,   // QTransform
    kHints,       // qint32: the render hints from then on
    kOpacity,     // double
    kComposition, // qint32: QPainter::CompositionMode
    kRects,       // QList<QRectF>
    kLines,       // QList<QLineF>
    kPoints,      // QList<QPointF>
    kEllipse,     // QRectF
    kPath,        // QPainterPath
    kPolygon,     // qint32 QPaintEngine::PolygonDrawMode, QList<QPointF>
    kRoundedRect, // QRectF, double, double: the radii in percent of half the sides
};

} // namespace vector_picture

class VectorPicture {
public:
    // Reads a recorded stream; false (and an empty picture) when it is not one.
    bool Read(const QByteArray& bytes);

    bool IsNull() const { return size_.isEmpty(); }
    QSizeF DefaultSize() const { return size_; }

    // Draws the picture scaled into target, as the SVG renderer draws into its bounds.
    void Play(QPainter* painter, const QRectF& target) const;

private:
    QSizeF size_;
    int first_hints_ = 0;
    QByteArray steps_; // checked by Read
};
