#include "window/dialog_look.h"

#include "window/qt_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QFontMetricsF>
#include <QListView>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <cmath>

QString MnemonicText(const std::string& utf8, int mnemonic) {
    const auto escaped = [](const std::string& part) {
        return QString::fromStdString(part).replace(QLatin1Char('&'), QStringLiteral("&&"));
    };
    if (mnemonic < 0 || static_cast<std::size_t>(mnemonic) >= utf8.size())
        return escaped(utf8);
    const auto at = static_cast<std::size_t>(mnemonic);
    return escaped(utf8.substr(0, at)) + QLatin1Char('&') + escaped(utf8.substr(at));
}

namespace {

// A colour channel's share of light. Each of the 256 values is worked out once: a dialog's
// palette weighs the same few colours many times.
double Linear(int channel) {
    static double known[256];
    static bool worked_out[256];
    const auto at = static_cast<std::size_t>(std::clamp(channel, 0, 255));
    if (!worked_out[at]) {
        const double c = static_cast<double>(at) / 255.0;
        known[at] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        worked_out[at] = true;
    }
    return known[at];
}

double Luminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}

QColor Mix(const QColor& from, const QColor& to, double t) {
    const QColor a = from.toRgb(), b = to.toRgb();
    const auto channel = [t](int x, int y) {
        return static_cast<int>(std::lround(x + (y - x) * t));
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()));
}

// The text colour itself when it contrasts enough, else that colour moved toward black or
// white (whichever stands out more) until it does.
QColor Readable(const QColor& text, const QColor& ground, double least) {
    if (ContrastRatio(text, ground) >= least)
        return text;
    const QColor black(0, 0, 0), white(255, 255, 255);
    const QColor far = ContrastRatio(black, ground) >= ContrastRatio(white, ground) ? black : white;
    for (int step = 1; step < 10; ++step) {
        const QColor moved = Mix(text, far, step / 10.0);
        if (ContrastRatio(moved, ground) >= least)
            return moved;
    }
    return far;
}

// Darker than a middle grey: the desktop runs a dark theme.
bool IsDark(const QPalette& palette) {
    return Luminance(palette.color(QPalette::Active, QPalette::Window)) < 0.18;
}

constexpr char kLookProperty[] = "quillane_dialog_look";
constexpr char kWholeLinesName[] = "quillane_whole_lines";

// Follows the desktop's palette while the dialog is open.
class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget* surface, bool grey) : QObject(surface), grey_(grey) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == parent())
            static_cast<QWidget*>(watched)->setPalette(
                DialogPalette(QApplication::palette(), grey_));
        return QObject::eventFilter(watched, event);
    }

private:
    bool grey_;
};

// The dialog surface a widget lies on; null outside our dialogs.
QWidget* SurfaceOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kLookProperty).toBool())
            return w;
    return nullptr;
}

// A ring around the control with the focus, whatever its kind and however the focus came:
// the desktop styles draw a faint one, or none unless the Tab key moved the focus, and then
// a stray Space or Enter goes where the user does not see. Drawn in the highlight colour,
// made to stand out from the dialog (3 : 1, as for any mark that is not text).
class FocusRing : public QFocusFrame {
public:
    using QFocusFrame::QFocusFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& p = palette();
        const QColor ring = Readable(p.color(QPalette::Highlight), p.color(QPalette::Window), 3.0);
        painter.setPen(QPen(ring, kWidth));
        painter.setBrush(Qt::NoBrush);
        const int half = kWidth / 2;
        painter.drawRect(rect().adjusted(half, half, -half, -half));
    }

private:
    static constexpr int kWidth = 2;
};

// One ring for the program, as one control holds the focus; it moves onto the parent of
// the control it surrounds, and is made anew when a closing dialog took it along.
void MoveFocusRing(QWidget*, QWidget* now) {
    static QPointer<FocusRing> ring;
    QWidget* surface = SurfaceOf(now);
    if (!surface || now == surface) {
        if (ring)
            ring->setWidget(nullptr);
        return;
    }
    if (!ring)
        ring = new FocusRing(surface);
    ring->setWidget(now);
}

void WatchFocus() {
    static const bool watching = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, &MoveFocusRing);
        return true;
    }();
    (void)watching;
}

// Keeps a list's height at whole lines; the row height is known once it has a line.
class WholeLines : public QObject {
public:
    explicit WholeLines(QAbstractItemView* list)
        : QObject(list), list_(list), full_(list->height()) {
        setObjectName(QLatin1String(kWholeLinesName));
        if (QAbstractItemModel* model = list->model()) {
            connect(model, &QAbstractItemModel::rowsInserted, this, [this] { FitOnce(); });
            connect(model, &QAbstractItemModel::modelReset, this, [this] { FitOnce(); });
        }
        FitOnce();
    }
    // The room the list may take grew or shrank (its window was resized): it fits again.
    void SetRoom(int height) {
        full_ = height;
        fitted_ = false;
        list_->resize(list_->width(), full_);
        FitOnce();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            fitted_ = false;
            FitOnce();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void FitOnce() {
        if (fitted_ || measuring_ || !list_->model() || list_->model()->rowCount() == 0)
            return;
        // The row is measured on the polished list; polishing one not yet polished comes
        // back here, and the measure taken after the polish is the one that counts.
        measuring_ = true;
        list_->ensurePolished();
        // A list view lays its rows out at one height, the one it measures: its first row's
        // rectangle has it, and the layout the view needs anyway is then done.
        const auto* view = qobject_cast<QListView*>(list_);
        const QModelIndex first = list_->model()->index(0, 0, list_->rootIndex());
        const int row = view && view->uniformItemSizes() ? view->visualRect(first).height()
                                                         : list_->sizeHintForRow(0);
        measuring_ = false;
        if (row <= 0)
            return;
        fitted_ = true;
        const int frame = 2 * list_->frameWidth();
        const int rows = std::max(1, (full_ - frame) / row);
        list_->resize(list_->width(), std::min(full_, frame + rows * row));
    }

    QAbstractItemView* list_;
    int full_;
    bool fitted_ = false;
    bool measuring_ = false;
};

// The program's style with marks of the given sides: a radio button's circle and a check
// box's square are laid out at these sizes and drawn, as ever, by the program's own style.
class MarkSizeStyle : public QProxyStyle {
public:
    MarkSizeStyle(int radio, int check)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), radio_(radio),
          check_(check) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return radio_;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return check_;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorRadioButton || element == PE_IndicatorCheckBox)
            QApplication::style()->drawPrimitive(element, option, painter, widget);
        else
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    int radio_, check_;
};

} // namespace

void SizeMarksWithFont(const std::vector<QAbstractButton*>& buttons, const QFont& font,
                       QObject* owner) {
    if (buttons.empty())
        return;
    QFont standard = font;
    standard.setPointSizeF(kDesktopStandardPoints);
    const double taller = QFontMetricsF(font).height() / QFontMetricsF(standard).height();
    const QStyle* own = QApplication::style();
    const int radio = own->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
    const int check = own->pixelMetric(QStyle::PM_IndicatorWidth);
    const int grown_radio = static_cast<int>(std::lround(radio * taller));
    const int grown_check = static_cast<int>(std::lround(check * taller));
    if (grown_radio <= radio && grown_check <= check)
        return;
    auto* style = new MarkSizeStyle(std::max(radio, grown_radio), std::max(check, grown_check));
    style->setParent(owner);
    for (QAbstractButton* button : buttons)
        button->setStyle(style);
}

void KeepWholeLines(QAbstractItemView* list) {
    list->installEventFilter(new WholeLines(list));
}

void SetListRoom(QAbstractItemView* list, int height) {
    // Found by its name: it is the list's only child of that name, and of that class.
    if (QObject* lines =
            list->findChild<QObject*>(QLatin1String(kWholeLinesName), Qt::FindDirectChildrenOnly))
        static_cast<WholeLines*>(lines)->SetRoom(height);
    else
        list->resize(list->width(), height);
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor StandingOut(const QColor& colour, const QColor& ground, double least) {
    return Readable(colour, ground, least);
}

QPalette DialogPalette(const QPalette& desktop, bool grey) {
    QPalette p = desktop;
    constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive,
                                                QPalette::Disabled};
    if (grey) {
        // The light grey of the custom controls; on a dark desktop its own window colour.
        const QColor face = IsDark(desktop) ? desktop.color(QPalette::Active, QPalette::Window)
                                            : QColor(192, 192, 192);
        for (QPalette::ColorGroup g : kGroups) {
            p.setColor(g, QPalette::Window, face);
            p.setColor(g, QPalette::Button, face);
            p.setColor(g, QPalette::Light, face.lighter(150));
            p.setColor(g, QPalette::Midlight, face.lighter(115));
            p.setColor(g, QPalette::Mid, face.darker(120));
            p.setColor(g, QPalette::Dark, face.darker(150));
            p.setColor(g, QPalette::Shadow, face.darker(300));
        }
    }
    struct Pair {
        QPalette::ColorRole text, ground;
    };
    constexpr Pair kPairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::Text, QPalette::Base},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::PlaceholderText, QPalette::Base},
    };
    for (QPalette::ColorGroup g : kGroups) {
        // Greyed-out text may stand back, but must stay legible.
        const double least = g == QPalette::Disabled ? 3.0 : 4.5;
        for (const Pair& pair : kPairs)
            p.setColor(g, pair.text,
                       Readable(p.color(g, pair.text), p.color(g, pair.ground), least));
    }
    return p;
}

void ApplyDialogLook(QWidget* surface, bool grey) {
    surface->setPalette(DialogPalette(QApplication::palette(), grey));
    if (grey)
        surface->setAutoFillBackground(true);
    surface->setProperty(kLookProperty, true);
    surface->installEventFilter(new PaletteFollower(surface, grey));
    WatchFocus();
}
