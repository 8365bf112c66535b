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

QRect OuterRect(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    if (inner.top() - frame.top() > inner.left() - frame.left())
        return frame; // a title bar
    const QSize allowance = FrameAllowance();
    const int border = allowance.width() / 2;
    return frame.united(inner.adjusted(-border, -(allowance.height() - border), border, border));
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

bool Serves(QSize size, const std::vector<QSize>& sizes) {
    return std::any_of(sizes.begin(), sizes.end(), [&](QSize s) {
        return size.width() >= s.width() && size.height() >= s.height();
    });
}

bool Clear(const QRect& place, const std::vector<QRect>& keep_clear) {
    return std::none_of(keep_clear.begin(), keep_clear.end(),
                        [&](const QRect& r) { return place.intersects(r); });
}

// The largest window, at most `preferred`, that one of the free strips beside `by` holds
// (right, left, below, above: the first of equals), where it still serves; set beside `by`,
// level with its top or left edge. Empty when no strip holds one.
QRect InAStrip(QSize preferred, const std::vector<QSize>& serving, const QRect& by,
               const QRect& room) {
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
        const QRect a = strip.area.intersected(room);
        if (a.isEmpty())
            continue;
        const QSize size = preferred.boundedTo(a.size());
        if (!Serves(size, serving) || Area(QRect(QPoint(), size)) <= Area(best))
            continue;
        QPoint at;
        if (strip.horizontal)
            at = QPoint(strip.before ? a.right() + 1 - size.width() : a.left(), by.top());
        else
            at = QPoint(by.left(), strip.before ? a.bottom() + 1 - size.height() : a.top());
        best = QRect(KeptOnScreen(QRect(at, size), a), size);
    }
    return best;
}

// The window over `by` that covers none of `keep_clear` and the least of `by`, the larger
// of equals, where it still serves; empty when there is none. It is looked for in each
// largest rectangle of room clear of `keep_clear` (their edges bound it), at the corners
// (the lower first, leaving the top of a list in view) and against the sides of `by`.
QRect OverTheRest(QSize preferred, const std::vector<QSize>& serving, const QRect& by,
                  const std::vector<QRect>& keep_clear, const QRect& room) {
    std::vector<int> lefts{room.left()}, rights{room.right()}, tops{room.top()},
        bottoms{room.bottom()};
    for (const QRect& r : keep_clear) {
        lefts.push_back(r.right() + 1);
        rights.push_back(r.left() - 1);
        tops.push_back(r.bottom() + 1);
        bottoms.push_back(r.top() - 1);
    }
    for (std::vector<int>* edges : {&lefts, &rights, &tops, &bottoms}) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    QRect best;
    long long best_cover = std::numeric_limits<long long>::max();
    for (int left : lefts)
        for (int right : rights)
            for (int top : tops)
                for (int bottom : bottoms) {
                    const QRect free = QRect(QPoint(left, top), QPoint(right, bottom)) & room;
                    const QSize size = preferred.boundedTo(free.size());
                    // The size first: it rules most out, and quickly.
                    if (free.isEmpty() || !Serves(size, serving) || !Clear(free, keep_clear))
                        continue;
                    const int w = size.width(), h = size.height();
                    const QPoint tries[] = {
                        {free.right() + 1 - w, free.bottom() + 1 - h},
                        {free.left(), free.bottom() + 1 - h},
                        {free.right() + 1 - w, free.top()},
                        free.topLeft(),
                        {by.right() + 1, free.bottom() + 1 - h},
                        {by.left() - w, free.bottom() + 1 - h},
                        {free.left(), by.bottom() + 1},
                        {free.left(), by.top() - h},
                    };
                    for (const QPoint& at : tries) {
                        const QRect place(KeptOnScreen(QRect(at, size), free), size);
                        const long long cover = Area(place & by);
                        if (cover < best_cover ||
                            (cover == best_cover && Area(place) > Area(best))) {
                            best = place;
                            best_cover = cover;
                        }
                    }
                }
    return best;
}

// Where a window of the given size covers `by` least, and what must stay clear least of all:
// against the edges of the room, of `by` and of each part to keep clear.
QRect LeastCostly(QSize size, const QRect& by, const std::vector<QRect>& keep_clear,
                  const QRect& room) {
    constexpr long long kClearWeight = 64;
    const int w = size.width(), h = size.height();
    std::vector<int> xs{room.left(), room.right() + 1 - w, by.left() - w, by.right() + 1};
    std::vector<int> ys{room.top(), room.bottom() + 1 - h, by.top() - h, by.bottom() + 1};
    for (const QRect& r : keep_clear) {
        xs.insert(xs.end(), {r.left() - w, r.right() + 1});
        ys.insert(ys.end(), {r.top() - h, r.bottom() + 1});
    }
    QRect best;
    long long least = std::numeric_limits<long long>::max();
    for (int y : ys)
        for (int x : xs) {
            const QRect place(KeptOnScreen(QRect(QPoint(x, y), size), room), size);
            long long cost = Area(place & by);
            for (const QRect& clear : keep_clear)
                cost += kClearWeight * Area(place & clear);
            if (cost < least) {
                least = cost;
                best = place;
            }
        }
    return best;
}

} // namespace

QRect PlaceBeside(QSize preferred, const std::vector<QSize>& readable,
                  const std::vector<QSize>& least, const QRect& by,
                  const std::vector<QRect>& keep_clear, const QRect& room) {
    preferred = preferred.boundedTo(room.size());
    for (const std::vector<QSize>* serving : {&readable, &least}) {
        if (QRect place = InAStrip(preferred, *serving, by, room); !place.isEmpty())
            return place;
        if (QRect place = OverTheRest(preferred, *serving, by, keep_clear, room); !place.isEmpty())
            return place;
    }
    // Nowhere clear: at its smallest, where it hides the least.
    QSize smallest = preferred;
    for (QSize s : least)
        if (Area(QRect(QPoint(), s)) < Area(QRect(QPoint(), smallest)))
            smallest = s;
    return LeastCostly(smallest.boundedTo(room.size()), by, keep_clear, room);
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
