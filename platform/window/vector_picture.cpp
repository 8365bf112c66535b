/*
 * Decodes a recorded drawing and replays it into a rectangle. Walk is the one decoder: Read runs
 * it without a painter to check that the steps decode through to kEnd, and Play runs it with one
 * to draw. Read fills the members only after that check, and Play draws nothing while the picture
 * is empty.
 */
#include "platform/window/vector_picture.h"

#include <QBrush>
#include <QDataStream>
#include <QIODevice>
#include <QLineF>
#include <QList>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QTransform>

namespace {

using namespace vector_picture;

// Goes through the steps of a stream; with a painter, draws them. False when the stream is
// not whole.
bool Walk(QDataStream& in, int first_hints, QPainter* painter) {
    // The painter's state on entry. Recorded transforms and opacities are combined with these and
    // not with the current values, so steps replace one another: from a base opacity of 0.5, steps
    // of 0.8 and then 0.5 give 0.4 and then 0.25.
    const QTransform base = painter ? painter->worldTransform() : QTransform();
    const qreal base_opacity = painter ? painter->opacity() : 1.0;
    int hints = first_hints;
    while (in.status() == QDataStream::Ok) {
        quint8 step = kEnd;
        in >> step;
        // Tested before the switch because a failed read leaves 0 in step, which is kEnd: a stream
        // cut off between two steps would pass for a whole one.
        if (in.status() != QDataStream::Ok)
            return false;
        switch (step) {
        case kEnd:
            return true;
        case kPen: {
            // Steps carry no length, so the value is decoded even without a painter; that is what
            // moves the stream to the next step.
            QPen pen;
            in >> pen;
            if (painter)
                painter->setPen(pen);
            break;
        }
        case kBrush: {
            QBrush brush;
            in >> brush;
            if (painter)
                painter->setBrush(brush);
            break;
        }
        case kBrushOrigin: {
            QPointF origin;
            in >> origin;
            if (painter)
                painter->setBrushOrigin(origin);
            break;
        }
        case kTransform: {
            QTransform transform;
            in >> transform;
            // The recorded transform applies first, then the base. With a base that doubles and
            // shifts by 10, a recorded shift of 5 takes x = 0 to 20; the other order would give
            // 15.
            if (painter)
                painter->setWorldTransform(transform * base);
            break;
        }
        case kHints: {
            qint32 now = 0;
            in >> now;
            // Only the hints the drawing changed; the others stay as the caller set them.
            if (painter) {
                // Going from hints 3 to 6 turns 4 on and 1 off, and leaves 2 alone.
                painter->setRenderHints(QPainter::RenderHints(now & ~hints), true);
                painter->setRenderHints(QPainter::RenderHints(hints & ~now), false);
            }
            hints = now;
            break;
        }
        case kOpacity: {
            double opacity = 1.0;
            in >> opacity;
            if (painter)
                painter->setOpacity(base_opacity * opacity);
            break;
        }
        case kComposition: {
            qint32 mode = 0;
            in >> mode;
            if (painter)
                painter->setCompositionMode(static_cast<QPainter::CompositionMode>(mode));
            break;
        }
        case kRects: {
            QList<QRectF> rects;
            in >> rects;
            if (painter)
                painter->drawRects(rects.constData(), static_cast<int>(rects.size()));
            break;
        }
        case kLines: {
            QList<QLineF> lines;
            in >> lines;
            if (painter)
                painter->drawLines(lines.constData(), static_cast<int>(lines.size()));
            break;
        }
        case kPoints: {
            QList<QPointF> points;
            in >> points;
            if (painter)
                painter->drawPoints(points.constData(), static_cast<int>(points.size()));
            break;
        }
        case kEllipse: {
            QRectF rect;
            in >> rect;
            if (painter)
                painter->drawEllipse(rect);
            break;
        }
        case kRoundedRect: {
            QRectF rect;
            double x_radius = 0, y_radius = 0;
            in >> rect >> x_radius >> y_radius;
            if (painter)
                painter->drawRoundedRect(rect, x_radius, y_radius, Qt::RelativeSize);
            break;
        }
        case kPath: {
            QPainterPath path;
            in >> path;
            if (painter)
                painter->drawPath(path);
            break;
        }
        case kPolygon: {
            qint32 mode = 0;
            QList<QPointF> points;
            in >> mode >> points;
            if (!painter)
                break;
            const int n = static_cast<int>(points.size());
            switch (mode) {
            case QPaintEngine::OddEvenMode:
                painter->drawPolygon(points.constData(), n, Qt::OddEvenFill);
                break;
            case QPaintEngine::WindingMode:
                painter->drawPolygon(points.constData(), n, Qt::WindingFill);
                break;
            case QPaintEngine::ConvexMode:
                painter->drawConvexPolygon(points.constData(), n);
                break;
            case QPaintEngine::PolylineMode:
                painter->drawPolyline(points.constData(), n);
                break;
            default:
                return false;
            }
            break;
        }
        default:
            return false;
        }
    }
    // Reached when a value failed to decode; only kEnd ends a stream successfully.
    return false;
}

} // namespace

bool VectorPicture::Read(const QByteArray& bytes) {
    // Emptied first, so a failed read also drops a picture held from before.
    size_ = QSizeF();
    steps_.clear();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QSizeF size;
    qint32 hints = 0;
    in >> magic >> size >> hints;
    // An empty size is refused because Play divides by both sides.
    if (in.status() != QDataStream::Ok || magic != kMagic || size.isEmpty())
        return false;
    const qint64 head = in.device()->pos();
    // Bytes left over after kEnd also make the stream invalid.
    if (!Walk(in, hints, nullptr) || !in.atEnd())
        return false;
    size_ = size;
    first_hints_ = hints;
    steps_ = bytes.mid(head);
    return true;
}

void VectorPicture::Play(QPainter* painter, const QRectF& target) const {
    if (IsNull() || target.isEmpty())
        return;
    // The steps change pen, brush, transform and more; the caller gets its own back at restore.
    painter->save();
    // Must precede Walk, which takes this mapping as its base. A 24 by 24 picture in a 48 by 48
    // target at (10, 10) puts its point (12, 12) at (34, 34). The sides scale separately, so
    // proportions follow the target.
    painter->translate(target.topLeft());
    painter->scale(target.width() / size_.width(), target.height() / size_.height());
    QDataStream in(steps_);
    in.setVersion(QDataStream::Qt_6_0);
    Walk(in, first_hints_, painter);
    painter->restore();
}
