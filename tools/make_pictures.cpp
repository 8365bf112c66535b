// make_pictures OUT.cpp PICTURE.svg...
//
// Draws each SVG picture once with the SVG renderer and takes down the painter calls it
// makes (see platform/window/vector_picture.h); writes them, as byte arrays named after the
// pictures' file names, into a C++ source for the program. A picture that needs more than
// shapes (text, images, clipping) is refused: exit status 1 and a message naming it.

#include "platform/window/embedded_pictures.h"
#include "platform/window/vector_picture.h"

#include <QBrush>
#include <QByteArray>
#include <QDataStream>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vector_picture;

// Takes down what the painter asks of its engine. With every feature claimed, the painter
// passes its state and shapes on as they are.
// The same elements, to the last bit.
bool SamePath(const QPainterPath& a, const QPainterPath& b) {
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element x = a.elementAt(i), y = b.elementAt(i);
        if (x.type != y.type || x.x != y.x || x.y != y.y)
            return false;
    }
    return true;
}

// A painter hands a rounded rectangle to an engine like this one as the path it makes of it,
// while it draws one on screen by its own rule: the rectangle is found again, so that it is
// played back as what it was. Only a path that is exactly the painter's own is taken.
bool IsRoundedRect(const QPainterPath& path, QRectF* rect, qreal* x_radius, qreal* y_radius) {
    if (path.elementCount() < 2 || !path.elementAt(0).isMoveTo() ||
        !path.elementAt(1).isCurveTo() || path.elementCount() < 4)
        return false;
    const QRectF r = path.controlPointRect();
    // The path starts half a corner below the top left corner, and its first curve ends half
    // a corner right of it.
    const QPainterPath::Element start = path.elementAt(0), end = path.elementAt(3);
    const qreal rx2 = 2 * (end.x - r.x()), ry2 = 2 * (start.y - r.y());
    if (r.width() <= 0 || r.height() <= 0 || rx2 <= 0 || ry2 <= 0)
        return false;
    // The radii in percent; the SVG renderer gives whole ones, which the division may miss
    // by a last bit.
    const auto candidates = [](qreal percent) {
        const qreal whole = std::round(percent);
        return std::abs(percent - whole) < 1e-9 ? std::vector<qreal>{whole, percent}
                                                : std::vector<qreal>{percent};
    };
    for (const qreal rx : candidates(rx2 * 100 / r.width()))
        for (const qreal ry : candidates(ry2 * 100 / r.height())) {
            QPainterPath again;
            again.setFillRule(path.fillRule());
            again.addRoundedRect(r, rx, ry, Qt::RelativeSize);
            if (SamePath(path, again)) {
                *rect = r;
                *x_radius = rx;
                *y_radius = ry;
                return true;
            }
        }
    return false;
}

class Recorder : public QPaintEngine {
public:
    explicit Recorder(QDataStream* out) : QPaintEngine(QPaintEngine::AllFeatures), out_(out) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    const std::string& Fault() const { return fault_; }

    void updateState(const QPaintEngineState& now) override {
        const DirtyFlags dirty = now.state();
        if (dirty & DirtyPen)
            *out_ << quint8(kPen) << now.pen();
        if (dirty & DirtyBrush)
            *out_ << quint8(kBrush) << now.brush();
        if (dirty & DirtyBrushOrigin)
            *out_ << quint8(kBrushOrigin) << now.brushOrigin();
        if (dirty & DirtyTransform)
            *out_ << quint8(kTransform) << now.transform();
        if (dirty & DirtyHints)
            *out_ << quint8(kHints) << qint32(now.renderHints());
        if (dirty & DirtyOpacity)
            *out_ << quint8(kOpacity) << double(now.opacity());
        if (dirty & DirtyCompositionMode)
            *out_ << quint8(kComposition) << qint32(now.compositionMode());
        if ((dirty & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) && now.isClipEnabled())
            Refuse("clipping");
        if ((dirty & DirtyBackgroundMode) && now.backgroundMode() == Qt::OpaqueMode)
            Refuse("an opaque background");
    }

    void drawRects(const QRectF* rects, int count) override {
        *out_ << quint8(kRects) << QList<QRectF>(rects, rects + count);
    }
    void drawLines(const QLineF* lines, int count) override {
        *out_ << quint8(kLines) << QList<QLineF>(lines, lines + count);
    }
    void drawPoints(const QPointF* points, int count) override {
        *out_ << quint8(kPoints) << QList<QPointF>(points, points + count);
    }
    void drawEllipse(const QRectF& rect) override { *out_ << quint8(kEllipse) << rect; }
    void drawPath(const QPainterPath& path) override {
        QRectF rect;
        qreal x_radius = 0, y_radius = 0;
        if (IsRoundedRect(path, &rect, &x_radius, &y_radius))
            *out_ << quint8(kRoundedRect) << rect << double(x_radius) << double(y_radius);
        else
            *out_ << quint8(kPath) << path;
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        *out_ << quint8(kPolygon) << qint32(mode) << QList<QPointF>(points, points + count);
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { Refuse("a pixmap"); }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {
        Refuse("a pixmap");
    }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        Refuse("an image");
    }
    void drawTextItem(const QPointF&, const QTextItem&) override { Refuse("text"); }

private:
    void Refuse(const char* what) {
        if (fault_.empty())
            fault_ = std::string("it draws ") + what;
    }

    QDataStream* out_;
    std::string fault_;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(QSize size, QDataStream* out) : size_(size), engine_(out) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const Recorder& Engine() const { return engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    mutable Recorder engine_;
};

bool Record(const QString& path, QByteArray* bytes, std::string* fault) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        *fault = "not a picture the SVG renderer reads";
        return false;
    }
    const QSize size = renderer.defaultSize();
    if (size.isEmpty()) {
        *fault = "no size";
        return false;
    }
    QDataStream out(bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    RecordingDevice device(size, &out);
    out << kMagic << QSizeF(size);
    {
        QPainter painter(&device);
        out << qint32(painter.renderHints());
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    out << quint8(kEnd);
    *fault = device.Engine().Fault();
    if (fault->empty() && out.status() != QDataStream::Ok)
        *fault = "its drawing could not be written";
    return fault->empty();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_pictures OUT.cpp PICTURE.svg...\n");
        return 2;
    }
    // The SVG renderer wants an application object; no window is ever made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    struct Picture {
        QString name;
        QByteArray bytes;
    };
    std::vector<Picture> pictures;
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        Picture picture{QFileInfo(path).completeBaseName(), {}};
        std::string fault;
        if (!Record(path, &picture.bytes, &fault)) {
            std::fprintf(stderr, "make_pictures: %s: %s\n", argv[i], fault.c_str());
            return 1;
        }
        pictures.push_back(std::move(picture));
    }
    std::sort(pictures.begin(), pictures.end(),
              [](const Picture& a, const Picture& b) { return a.name < b.name; });

    QByteArray source =
        "// Made by tools/make_pictures from the SVG pictures in resources/images.\n"
        "#include \"platform/window/embedded_pictures.h\"\n\nnamespace {\n";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        source += "const unsigned char k" + QByteArray::number(qulonglong(i)) + "[] = {";
        const QByteArray& bytes = pictures[i].bytes;
        for (qsizetype k = 0; k < bytes.size(); ++k) {
            source += (k % 16 == 0) ? "\n    " : " ";
            source += QByteArray::number(static_cast<unsigned char>(bytes[k])) + ",";
        }
        source += "\n};\n";
    }
    source += "} // namespace\n\nconst EmbeddedPicture kEmbeddedPictures[] = {\n";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const QByteArray index = QByteArray::number(qulonglong(i));
        source +=
            "    {\"" + pictures[i].name.toUtf8() + "\", k" + index + ", sizeof k" + index + "},\n";
    }
    source += "};\nconst std::size_t kEmbeddedPictureCount = " +
              QByteArray::number(qulonglong(pictures.size())) + ";\n";

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size() || !file.commit()) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
