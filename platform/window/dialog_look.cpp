/*
 * Gives dialogs their colours, visible focus and whole-line lists. ApplyDialogLook sets a palette
 * derived from the application's, marks the surface with a property and leaves a filter on it that
 * derives the palette anew when the application's changes. DialogPalette settles the backgrounds
 * first, then shifts each text colour until its contrast with its ground suffices. KeepWholeLines
 * works apart from this, trimming a list's height through a filter of its own.
 */
#include "platform/window/dialog_look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The mnemonic is a byte offset into the UTF-8 text and must fall on the start of a character, as
// the two halves are converted separately. Literal ampersands are doubled so that Qt shows them:
// "R&D" with offset 2 becomes "R&&&D". A negative offset, or one at or past the end, gives text
// without a mnemonic.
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

// Undoes the sRGB gamma for a channel of 0 to 255, since luminance weights apply only to linear
// light; 192 gives about 0.53, not 0.75.
double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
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
    // Tenths keep the result near the wanted colour. Grey 128 on grey 192 has a ratio of about
    // 2.2; for a least of 3.0 it moves toward black through 115 (2.6) and stops at 102 (3.2).
    for (int step = 1; step < 10; ++step) {
        const QColor moved = Mix(text, far, step / 10.0);
        if (ContrastRatio(moved, ground) >= least)
            return moved;
    }
    return far;
}

// Darker than a middle grey: the desktop runs a dark theme.
bool IsDark(const QPalette& palette) {
    // For pure greys the limit falls between 117, which counts as dark, and 118, which does not.
    return Luminance(palette.color(QPalette::Active, QPalette::Window)) < 0.18;
}

constexpr char kLookProperty[] = "quillane_dialog_look";

// Follows the desktop's palette while the dialog is open.
class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget* surface, bool grey) : QObject(surface), grey_(grey) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Starts again from the application's palette, not the surface's current one, so
        // corrections don't pile up over several changes.
        if (event->type() == QEvent::ApplicationPaletteChange && watched == parent())
            static_cast<QWidget*>(watched)->setPalette(
                DialogPalette(QApplication::palette(), grey_));
        return QObject::eventFilter(watched, event);
    }

private:
    bool grey_;
};

// Climbs through the parents to the marked surface; an unset property reads as false.
bool InDialog(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kLookProperty).toBool())
            return true;
    return false;
}

// The styles draw a focus frame only in a window whose focus last moved by the keyboard;
// in our dialogs every move counts, so the user always sees where Space and Enter go.
void WatchFocus() {
    // The static's initialiser runs once, so however many dialogs open there is a single
    // connection, which lasts as long as the application object.
    static const bool watching = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
            if (now && InDialog(now))
                now->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        });
        return true;
    }();
    (void)watching;
}

// Keeps a list's height at whole lines; the row height is known once it has a line.
class WholeLines : public QObject {
public:
    explicit WholeLines(QAbstractItemView* list)
        : QObject(list), list_(list), full_(list->height()) {
        // Only the model present now is watched. An empty list has no row to measure, so the fit
        // waits for its first rows or a reset.
        if (QAbstractItemModel* model = list->model()) {
            connect(model, &QAbstractItemModel::rowsInserted, this, [this] { FitOnce(); });
            connect(model, &QAbstractItemModel::modelReset, this, [this] { FitOnce(); });
        }
        FitOnce();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            // A new font or style can change the row height, so the fit is worked out again.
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
        if (fitted_ || !list_->model() || list_->model()->rowCount() == 0)
            return;
        const int row = list_->sizeHintForRow(0);
        if (row <= 0)
            return;
        fitted_ = true;
        const int frame = 2 * list_->frameWidth();
        // Measured from the original height, so repeated fits never shrink the list step by step.
        // With a height of 100, a frame of 2 and rows of 15, six rows fit and the list becomes 92
        // high. A list too short for one row keeps its full height.
        const int rows = std::max(1, (full_ - frame) / row);
        list_->resize(list_->width(), std::min(full_, frame + rows * row));
    }

    QAbstractItemView* list_;
    int full_;
    bool fitted_ = false;
};

} // namespace

// Call this once the list has its model and its intended height, as both are taken here. The list
// owns the filter.
void KeepWholeLines(QAbstractItemView* list) {
    list->installEventFilter(new WholeLines(list));
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The order of the colours doesn't matter. The 0.05 keeps black from dividing by zero and
    // bounds the ratio between 1 and 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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
    // Must follow the grey step, because the text is measured against the final grounds.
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
    // A child widget doesn't paint its own window colour unless told to.
    if (grey)
        surface->setAutoFillBackground(true);
    surface->setProperty(kLookProperty, true);
    surface->installEventFilter(new PaletteFollower(surface, grey));
    WatchFocus();
}
