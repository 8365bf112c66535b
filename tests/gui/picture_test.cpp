// The pictures the program draws from their recordings look as the SVG renderer draws their
// sources: every picture in resources/images, at several sizes, normal and disabled, on a
// painter that is already moved and half transparent.

#include "platform/window/embedded_pictures.h"
#include "platform/window/resource_registry.h"
#include "platform/window/vector_picture.h"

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

QImage Canvas(QSize size) {
    QImage image(size + QSize(6, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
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
    std::set<std::string> sources, embedded;
    for (const QString& file :
         QDir(QStringLiteral(QUILLANE_IMAGES_DIR)).entryList({QStringLiteral("*.svg")}))
        sources.insert(QFileInfo(file).completeBaseName().toStdString());
    for (std::size_t i = 0; i < kEmbeddedPictureCount; ++i)
        embedded.insert(kEmbeddedPictures[i].name);
    EXPECT_FALSE(sources.empty());
    EXPECT_EQ(sources, embedded);
}

// Pixel for pixel what the renderer draws, rounded corners and all.
TEST(Pictures, AreDrawnAsTheSvgRendererDrawsThem) {
    const QSize sizes[] = {{16, 16}, {24, 24}, {32, 32}, {51, 21}, {57, 40}, {64, 64}, {20, 45}};
    for (std::size_t i = 0; i < kEmbeddedPictureCount; ++i) {
        const QString name = QString::fromUtf8(kEmbeddedPictures[i].name);
        SCOPED_TRACE(name.toStdString());
        QSvgRenderer renderer(QStringLiteral(QUILLANE_IMAGES_DIR "/") + name +
                              QStringLiteral(".svg"));
        ASSERT_TRUE(renderer.isValid());
        const QIcon icon = ResourceRegistry::Image(name);
        for (const QSize size : sizes)
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                             (mode == QIcon::Disabled ? " disabled" : ""));
                QImage reference = Canvas(size), played = Canvas(size);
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
            }
    }
}

TEST(Pictures, ABrokenRecordingIsNoPicture) {
    const EmbeddedPicture& first = kEmbeddedPictures[0];
    const QByteArray whole(reinterpret_cast<const char*>(first.data),
                           static_cast<qsizetype>(first.size));
    VectorPicture picture;
    ASSERT_TRUE(picture.Read(whole));
    EXPECT_FALSE(picture.IsNull());

    QByteArray unknown_step = whole;
    unknown_step.chop(1);
    unknown_step.append(char(99));
    QByteArray trailing = whole;
    trailing.append(char(0));
    QByteArray bad_magic = whole;
    bad_magic[0] = 'X';
    const QByteArray broken[] = {whole.left(whole.size() - 1),
                                 whole.left(whole.size() / 2),
                                 whole.left(3),
                                 unknown_step,
                                 trailing,
                                 bad_magic,
                                 QByteArray()};
    for (const QByteArray& bytes : broken) {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(picture.Read(bytes));
        EXPECT_TRUE(picture.IsNull());
    }
}

} // namespace
