#include "window/screen_fit.h"

#include "core/geometry.h"
#include "window/qt_support.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <utility>

QSize FrameAllowance() {
    // Before the window manager frames a window its frame is not known: a title bar of about
    // two lines of the desktop's font and a thin border.
    const int line = QFontMetrics(QApplication::font()).height();
    return QSize(2 * 4, 2 * line + 4 + 4);
}

QSize OuterSize(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    return frame.size() != window->size() ? frame.size() : window->size() + FrameAllowance();
}

QRect AvailableArea(const QWidget* near) {
    const QScreen* screen = near ? near->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QPoint KeptOnScreen(const QRect& frame, const QRect& room) {
    if (room.isEmpty())
        return frame.topLeft();
    const int left =
        std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
    const int top = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
    return QPoint(left, top);
}

namespace {

void FitNow(QWidget* window, const QWidget* over) {
    const QRect room = AvailableArea(over ? over : window);
    if (room.isEmpty())
        return;
    // Its layout sets its least size once activated, else only when shown.
    window->ensurePolished();
    if (QLayout* layout = window->layout())
        layout->activate();
    const QSize frame = OuterSize(window) - window->size();
    const QSize most = room.size() - frame;
    // A layout that cannot shrink as far as the area is squeezed: cut controls are better
    // than controls beyond the edge.
    if (window->minimumWidth() > most.width() || window->minimumHeight() > most.height())
        window->setMinimumSize(window->minimumSize().boundedTo(most));
    window->resize(window->size().boundedTo(most));
    QRect outer(window->pos(), window->size() + frame);
    if (over) {
        const QRect by = over->window()->frameGeometry();
        outer.moveTopLeft(QPoint(CentredEdge(by.left(), by.width(), outer.width()),
                                 CentredEdge(by.top(), by.height(), outer.height())));
    }
    window->move(KeptOnScreen(outer, room));
}

} // namespace

void FitOnScreenOver(QWidget* window, const QWidget* over) {
    FitNow(window, over);
    WhenFramed(
        window, [window, asking = QPointer<const QWidget>(over)] { FitNow(window, asking.data()); },
        true);
}

namespace {

long long Area(const QRect& r) {
    return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height();
}

} // namespace

namespace {

// Where a window of the given size covers `by` least, and its buttons least of all.
std::pair<QPoint, long long> LeastCostly(QSize size, const QRect& by,
                                         const std::vector<QRect>& keep_clear, const QRect& room) {
    // Covering a button costs more than covering the same area of the rest: the user's next
    // click is likely there.
    constexpr long long kButtonWeight = 8;
    const QPoint tries[] = {
        {by.right() + 1, by.top()},
        {by.left() - size.width(), by.top()},
        {by.left(), by.bottom() + 1},
        {by.left(), by.top() - size.height()},
        room.topRight() - QPoint(size.width() - 1, 0),
        room.topLeft(),
        room.bottomRight() - QPoint(size.width() - 1, size.height() - 1),
        room.bottomLeft() - QPoint(0, size.height() - 1),
    };
    QPoint best;
    long long least = std::numeric_limits<long long>::max();
    for (const QPoint& at : tries) {
        const QRect place(KeptOnScreen(QRect(at, size), room), size);
        long long cost = Area(place.intersected(by));
        for (const QRect& clear : keep_clear)
            cost += kButtonWeight * Area(place.intersected(clear));
        if (cost < least) {
            least = cost;
            best = place.topLeft();
        }
    }
    return {best, least};
}

} // namespace

QRect LeastCovering(QSize preferred, QSize smallest, const QRect& by,
                    const std::vector<QRect>& keep_clear, const QRect& room) {
    preferred = preferred.boundedTo(room.size());
    smallest = smallest.boundedTo(preferred);
    // The free strips beside it, right, left, below and above: the largest window that one
    // of them holds, not smaller than the smallest, covers nothing.
    struct Strip {
        QRect area;
        bool horizontal; // beside it to the left or right
        bool before;     // to the left or above
    };
    const Strip strips[] = {
        {QRect(QPoint(by.right() + 1, room.top()), room.bottomRight()), true, false},
        {QRect(room.topLeft(), QPoint(by.left() - 1, room.bottom())), true, true},
        {QRect(QPoint(room.left(), by.bottom() + 1), room.bottomRight()), false, false},
        {QRect(room.topLeft(), QPoint(room.right(), by.top() - 1)), false, true},
    };
    QRect best;
    for (const Strip& strip : strips) {
        const QRect& a = strip.area;
        if (a.width() < smallest.width() || a.height() < smallest.height())
            continue;
        const QSize size = preferred.boundedTo(a.size());
        if (Area(QRect(QPoint(), size)) <= Area(best))
            continue;
        QPoint at;
        if (strip.horizontal)
            at = QPoint(strip.before ? a.right() + 1 - size.width() : a.left(), by.top());
        else
            at = QPoint(by.left(), strip.before ? a.bottom() + 1 - size.height() : a.top());
        best = QRect(KeptOnScreen(QRect(at, size), a), size);
    }
    if (!best.isEmpty())
        return best;
    // No strip holds it: at its own size or its smallest, wherever it hides the least.
    const auto [at, cost] = LeastCostly(preferred, by, keep_clear, room);
    const auto [small_at, small_cost] = LeastCostly(smallest, by, keep_clear, room);
    return small_cost < cost ? QRect(small_at, smallest) : QRect(at, preferred);
}

int TitleBarWidth(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int line = QFontMetrics(QApplication::font()).height();
    // A title bar's buttons are square, about as tall as the bar: close and minimise (a
    // window of fixed size has no maximise box), and the icon on the other side, with the
    // bar's own margins.
    const int bar = FrameAllowance().height() - 4;
    return QFontMetrics(bold).horizontalAdvance(title) + 3 * bar + 2 * line;
}

void WideEnoughForTitle(QMessageBox* box) {
    // The box sets its own fixed size from its layout when shown: a strut in the layout is
    // what makes it wider.
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid)
        return;
    const int wanted = TitleBarWidth(box->windowTitle()) - FrameAllowance().width();
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
