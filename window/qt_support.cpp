#include "window/qt_support.h"

#include "core/cp1252.h"
#include "core/resource_set.h"
#include "window/window_codes.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

QString ToQt(std::string_view cp1252) {
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

std::string FromQt(const QString& text) {
    std::string out;
    for (char32_t c : text.toStdU32String()) {
        int byte = Cp1252ByteOf(c);
        if (byte >= 0)
            out.push_back(static_cast<char>(byte));
    }
    return out;
}

namespace {
// A tab or line break in a field would break the list's columns and lines; no edit takes
// control characters (C0, DEL and the C1 ones cp1252 leaves undefined).
bool IsControlChar(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}
} // namespace

bool EditTakes(const QString& text) {
    for (char32_t c : text.toStdU32String())
        if (!IsCp1252Char(c) || IsControlChar(c))
            return false;
    return true;
}

QValidator::State Cp1252Validator::validate(QString& input, int& /*pos*/) const {
    if (!EditTakes(input))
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
    return (width / 26 + 1) / 2;
}

namespace {

// The desktop's general font in points, whether it was given in points or in pixels.
double DesktopPoints() {
    const QFont desktop = QApplication::font();
    const double points =
        desktop.pointSizeF() > 0 ? desktop.pointSizeF() : QFontInfo(desktop).pointSizeF();
    return points > 0 ? points : kDesktopStandardPoints;
}

DialogMetrics MetricsAt(const QString& family, double points) {
    DialogMetrics m;
    m.font = QFont(family);
    m.font.setPointSizeF(points);
    m.base_x = AverageLetterWidth(m.font);
    m.base_y = QFontMetrics(m.font).height();
    return m;
}

} // namespace

DialogMetrics MetricsFor(const DialogTemplate& dialog, QSize room) {
    const double template_points = (dialog.font_points > 0 ? dialog.font_points : 8) + 1;
    const double points = DesktopPoints() * template_points / kDesktopStandardPoints;
    const QString family = QApplication::font().family();
    DialogMetrics m = MetricsAt(family, points);
    if (room.isEmpty())
        return m;
    // Too large for the screen: a smaller font, in half points, keeps every control in
    // proportion, down to a size still legible.
    constexpr double kSmallest = 6.0;
    const auto fits = [&](const DialogMetrics& at) {
        return at.ToPixelsX(dialog.cx) <= room.width() && at.ToPixelsY(dialog.cy) <= room.height();
    };
    for (double smaller = points - 0.5; !fits(m) && smaller >= kSmallest; smaller -= 0.5)
        m = MetricsAt(family, smaller);
    return m;
}

void EnsureResources() {
#ifdef QUILLANE_HAVE_QRC
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)registered;
#endif
}

namespace {

// Draws a picture of resources/images with the SVG renderer at whatever size it is asked for.
// The file is read and parsed when the picture is first shown, once for all copies of the
// icon; the pixmaps the widgets ask for are kept per size in device pixels (so per device
// pixel ratio too) and per mode, as a button asks for the same few again at every repaint.
class SvgFace : public QIconEngine {
public:
    explicit SvgFace(QString path) : shared_(std::make_shared<Shared>(std::move(path))) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Drawn afresh rather than from a kept pixmap: on a half-transparent painter the
        // picture's overlapping shapes then blend as the renderer blends them.
        Draw(painter, rect, mode);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        if (size.isEmpty())
            return QPixmap();
        const bool disabled = mode == QIcon::Disabled;
        const Key key{size.width(), size.height(), disabled};
        auto& kept = shared_->pixmaps;
        if (const auto found = kept.find(key); found != kept.end())
            return found->second;
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            Draw(&painter, QRect(QPoint(0, 0), size), mode);
        }
        // A window resized again and again asks for ever new sizes: the few of the moment
        // are what is worth keeping.
        constexpr std::size_t kMostKept = 16;
        if (kept.size() >= kMostKept)
            kept.clear();
        kept.emplace(key, pixmap);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SvgFace(*this); }

private:
    struct Key {
        int width;
        int height;
        bool disabled;
        bool operator<(const Key& other) const {
            return std::tie(width, height, disabled) <
                   std::tie(other.width, other.height, other.disabled);
        }
    };
    struct Shared {
        explicit Shared(QString file) : path(std::move(file)) {}
        QString path;
        std::unique_ptr<QSvgRenderer> renderer; // made at the first drawing
        std::map<Key, QPixmap> pixmaps;
    };

    // As large as fits in rect, centred, and at 40 % when disabled.
    void Draw(QPainter* painter, const QRect& rect, QIcon::Mode mode) {
        if (!shared_->renderer)
            shared_->renderer = std::make_unique<QSvgRenderer>(shared_->path);
        QSvgRenderer& renderer = *shared_->renderer;
        if (!renderer.isValid() || renderer.defaultSize().isEmpty())
            return;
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

    std::shared_ptr<Shared> shared_;
};

} // namespace

QIcon LoadImage(const QString& name) {
    EnsureResources();
    const QString path = QStringLiteral(":/pictures/") + name + QStringLiteral(".svg");
    return QFile::exists(path) ? QIcon(new SvgFace(path)) : QIcon();
}

int AnswerOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return 0;
    }
}

namespace {

class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void()> then, bool until_hidden)
        : QObject(window), then_(std::move(then)), until_hidden_(until_hidden) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
        case QEvent::WindowActivate: {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isVisible() && w->frameGeometry().size() != w->size()) {
                Stop(watched);
                then_();
            }
            break;
        }
        case QEvent::Hide:
            if (until_hidden_)
                Stop(watched);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Stop(QObject* watched) {
        watched->removeEventFilter(this);
        deleteLater();
    }
    std::function<void()> then_;
    bool until_hidden_;
};

} // namespace

void WhenFramed(QWidget* window, std::function<void()> then, bool until_hidden) {
    new FrameWatch(window, std::move(then), until_hidden);
}
