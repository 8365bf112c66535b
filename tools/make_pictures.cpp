// make_pictures OUT_DIR PICTURE.svg...
//
// Draws each SVG picture once with the SVG renderer into a QPicture and saves it as
// OUT_DIR/<name>.pic, <name> being the SVG file's name without ".svg", for the program to
// embed and play back at any size, without loading the SVG library. The picture's bounding
// rectangle is the SVG's default size.
//
// A QPicture takes down a rectangle as the path of its outline, which a painter fills by
// another rule than the rectangle itself: the pictures are drawn with paths, polygons and
// ellipses only, so that they play back exactly as the SVG renderer draws them.

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_pictures OUT_DIR PICTURE.svg...\n");
        return 2;
    }
    // The SVG renderer wants an application object; no window is ever made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString out_dir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(path);
        const QSize size = renderer.defaultSize();
        if (!renderer.isValid() || size.isEmpty()) {
            std::fprintf(stderr, "make_pictures: %s: not a picture the SVG renderer reads\n",
                         argv[i]);
            return 1;
        }
        QPicture picture;
        picture.setBoundingRect(QRect(QPoint(0, 0), size));
        {
            QPainter painter(&picture);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        const QString out = out_dir + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                            QStringLiteral(".pic");
        QSaveFile file(out);
        if (!file.open(QIODevice::WriteOnly) || !picture.save(&file) || !file.commit()) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}
