// The pictures the program draws look as the SVG renderer draws their sources, whether
// painted directly or taken as the pixmaps a widget asks for: every picture in resources/images, at
// several sizes, normal and disabled, on a painter that is already moved and half transparent, and
// on a device of other dots per inch than the desktop's.

#include "window/qt_support.h"
#include "window/resource_registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <set>
#include <string>

namespace {

// How the SVG renderer draws a picture into a rectangle: as large as fits, centred, and at
// 40 % when disabled.
void DrawWithRenderer(QSvgRenderer& renderer, QPainter* painter, const QRect& rect,
                      QIcon::Mode mode) {
    QSizeF size = renderer.defaultSize();
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.x() + (rect.width() - size.width()) / 2,
                        rect.y() + (rect.height() - size.height()) / 2, size.width(),
                        size.height());
    painter->save();
    if (mode == QIcon::Disabled)
        painter->setOpacity(0.4);
    renderer.render(painter, target);
    painter->restore();
}

// An image to draw on, at dpi dots per inch.
QImage Canvas(QSize size, int dpi) {
    QImage image(size + QSize(6, 4), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::transparent);
    return image;
}

// The names of the pictures the program carries.
std::set<std::string> Embedded() {
    EnsureResources();
    std::set<std::string> names;
    for (const QString& file : QDir(QStringLiteral(":/pictures")).entryList())
        names.insert(QFileInfo(file).completeBaseName().toStdString());
    return names;
}

// A painter moved by (3, 2) and at 80 %, as a button's painter may be.
void Prepare(QPainter* painter) {
    painter->translate(3, 2);
    painter->setOpacity(0.8);
}

// The pixels not transparent in an image.
int Drawn(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(Pictures, EverySvgIsEmbeddedAndNothingElse) {
    std::set<std::string> sources;
    for (const QString& file :
         QDir(QStringLiteral(QUILLANE_IMAGES_DIR)).entryList({QStringLiteral("*.svg")}))
        sources.insert(QFileInfo(file).completeBaseName().toStdString());
    EXPECT_FALSE(sources.empty());
    EXPECT_EQ(sources, Embedded());
}

// Pixel for pixel what the renderer draws, rounded corners and all.
TEST(Pictures, AreDrawnAsTheSvgRendererDrawsThem) {
    const QSize sizes[] = {{16, 16}, {24, 24}, {32, 32}, {51, 21}, {57, 40}, {64, 64}, {20, 45}};
    for (const std::string& picture : Embedded()) {
        SCOPED_TRACE(picture);
        const QString name = QString::fromStdString(picture);
        QSvgRenderer renderer(QStringLiteral(QUILLANE_IMAGES_DIR "/") + name +
                              QStringLiteral(".svg"));
        ASSERT_TRUE(renderer.isValid());
        const QIcon icon = ResourceRegistry::Image(name);
        for (const int dpi : {96, 144})
            for (const QSize size : sizes)
                for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                    SCOPED_TRACE(std::to_string(size.width()) + "x" +
                                 std::to_string(size.height()) + " at " + std::to_string(dpi) +
                                 " dpi" + (mode == QIcon::Disabled ? " disabled" : ""));
                    QImage reference = Canvas(size, dpi), played = Canvas(size, dpi);
                    {
                        QPainter painter(&reference);
                        Prepare(&painter);
                        DrawWithRenderer(renderer, &painter, QRect(QPoint(0, 0), size), mode);
                    }
                    {
                        QPainter painter(&played);
                        Prepare(&painter);
                        icon.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode);
                    }
                    EXPECT_GT(Drawn(reference), size.width() * size.height() / 4);
                    EXPECT_EQ(played, reference);
                    // The pixmap a button asks for, normal and disabled at the same size.
                    QImage face(size, QImage::Format_ARGB32_Premultiplied);
                    face.fill(Qt::transparent);
                    {
                        QPainter painter(&face);
                        DrawWithRenderer(renderer, &painter, QRect(QPoint(0, 0), size), mode);
                    }
                    EXPECT_EQ(icon.pixmap(size, mode)
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                              face);
                }
    }
}

} // namespace
