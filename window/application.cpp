#include "window/application.h"

#include "window/dialog_look.h"
#include "window/frame_window.h"
#include "window/modal_scope.h"
#include "window/qt_support.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {
TApplication* current_app = nullptr;
} // namespace

struct TApplication::Impl {
    QMetaObject::Connection about_to_block;
    QPointer<QTimer> repeat;
    long idle_count = 0;
    bool in_idle = false;
    bool main_window_shown = false;
    std::unique_ptr<QObject> shown_watch; // the expose filter and the fallback timer
};

namespace {

// Notes the first expose of a window: the widgets paint as the expose is handled, so by the
// loop's next wait the window is on the screen. Failing an expose, its timer says so after
// fallback_ms. The timer goes with the watch, so a watch that is done leaves nothing to fire.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWindow* window, int fallback_ms, std::function<void()> shown)
        : window_(window), shown_(std::move(shown)) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { shown_(); });
        timer_.start(fallback_ms);
        window->installEventFilter(this);
    }
    ~ExposeWatch() override {
        if (window_)
            window_->removeEventFilter(this);
    }
    ExposeWatch(const ExposeWatch&) = delete;
    ExposeWatch& operator=(const ExposeWatch&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window's state is set before its expose comes: only one that shows it counts,
        // and not one queued before the window was hidden again.
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed() &&
            window_->isVisible())
            timer_.start(0); // after the expose's own handling
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWindow> window_;
    std::function<void()> shown_;
    QTimer timer_;
};

} // namespace

TApplication::TApplication(const char* name)
    : name_(name ? name : ""), impl_(std::make_unique<Impl>()) {
    current_app = this;
    if (QCoreApplication::instance())
        StartIdle();
}

TApplication::~TApplication() {
    main_window_.reset();
    StopIdle();
    if (current_app == this)
        current_app = nullptr;
}

int TApplication::Run() {
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "quillane";
        static char* argv[] = {arg0, nullptr};
        own = std::make_unique<QApplication>(argc, argv);
    }
    StartIdle();
    InitApplication();
    InitInstance();
    // For install checks and timing start-up from outside: end once the main window is up
    // (the loop's first turn).
    if (qEnvironmentVariableIsSet("QUILLANE_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    int status = main_window_ && main_window_->Widget() ? QApplication::exec() : 0;
    main_window_.reset();
    StopIdle();
    return status;
}

void TApplication::InitInstance() {
    InitMainWindow();
    if (main_window_ && main_window_->Create()) {
        main_window_->Widget()->show();
        WatchMainWindowShown();
    }
}

bool TApplication::MainWindowShown() const {
    return impl_->main_window_shown;
}

void TApplication::WatchMainWindowShown() {
    QWidget* widget = main_window_->Widget();
    QWindow* window = widget->windowHandle();
    if (!window || window->isExposed()) {
        impl_->main_window_shown = true;
        return;
    }
    // Called by the watch's timer: the watch goes once the call has returned.
    const auto shown = [this] {
        impl_->main_window_shown = true;
        if (impl_->shown_watch)
            impl_->shown_watch.release()->deleteLater();
    };
    impl_->shown_watch = std::make_unique<ExposeWatch>(window, kShownFallbackMs, shown);
}

bool TApplication::IdleAction(long /*idleCount*/) {
    return false;
}

void TApplication::SetMainWindow(TFrameWindow* frame) {
    main_window_.reset(frame);
}

TApplication* TApplication::Current() {
    return current_app;
}

// Idle work runs when the program's own loop is about to wait, so an idle program sleeps.
// Asked to run again, it waits kIdleRepeatMs first.
namespace {

// The style of the program's windows: the platform's own, with two pictures left out that
// would load the image plugins at every start, and marks that stand out in a dark palette.
// - The menu bar's overflow button gets none. The frame is fixed and its menu always fits,
//   so the button never shows, and its picture comes from the icon theme.
// - Fusion draws a group's frame from a picture file; here it is drawn as the same rounded
//   outline in the palette's colours, so that it keeps its contrast in a dark palette too.
class FrameworkStyle : public QProxyStyle {
public:
    FrameworkStyle()
        : fusion_(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        switch (which) {
        case SP_ToolBarHorizontalExtensionButton:
        case SP_ToolBarVerticalExtensionButton:
            return QIcon();
        // A message box's OK and Cancel have the faces of the dialogs' own, drawn in colours
        // that stand out on a light and a dark button alike; an icon theme's are often
        // grey symbols that vanish on a dark one.
        case SP_DialogOkButton:
        case SP_DialogYesButton:
            return LoadImage(QStringLiteral("ok"));
        case SP_DialogCancelButton:
        case SP_DialogNoButton:
            return LoadImage(QStringLiteral("cancel"));
        default:
            return QProxyStyle::standardIcon(which, option, widget);
        }
    }

    // A message box's buttons carry their pictures on every desktop, as the dialogs' own do.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorRadioButton || element == PE_IndicatorCheckBox) {
            DrawIndicator(element == PE_IndicatorRadioButton, option, painter);
            return;
        }
        if (element != PE_FrameGroupBox || !fusion_) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Fusion's own margins: the frame starts below the title, by its text or its box.
        constexpr int kTopMargin = 3;
        const auto* group = qobject_cast<const QGroupBox*>(widget);
        int top = kTopMargin;
        if (!group || group->isCheckable() || !group->title().isEmpty())
            top += std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                            option->fontMetrics.height());
        const QRectF frame =
            QRectF(option->rect.adjusted(0, top, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor line = option->palette.color(QPalette::WindowText);
        line.setAlphaF(0.25f);
        QColor fill = option->palette.color(QPalette::WindowText);
        fill.setAlphaF(0.03f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(line);
        painter->setBrush(fill);
        painter->drawRoundedRect(frame, 2, 2);
        painter->restore();
    }

private:
    // A radio button's circle or a check box's square, and its mark, in colours that stand
    // out from the dialog as any mark should (3 : 1), in a light and a dark palette: the
    // desktop styles draw the outline a shade darker than the window, which vanishes on a
    // dark one.
    static void DrawIndicator(bool radio, const QStyleOption* option, QPainter* painter) {
        const QPalette& p = option->palette;
        const QPalette::ColorGroup group =
            (option->state & State_Enabled) ? QPalette::Active : QPalette::Disabled;
        const QColor ground = p.color(group, QPalette::Window);
        const QColor fill = p.color(group, QPalette::Base);
        // A thin round line is drawn blended with what it lies on: its colour is set to
        // stand out more than the 3 : 1 it must keep.
        const QColor outline = StandingOut(p.color(group, QPalette::Dark), ground, 4.5);
        const QColor mark = StandingOut(p.color(group, QPalette::Text), fill, 4.5);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal side = std::min(box.width(), box.height());
        const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(outline, 1));
        painter->setBrush(fill);
        if (radio) {
            painter->drawEllipse(square);
            if (option->state & State_On) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(mark);
                const qreal dot = side * 0.25;
                painter->drawEllipse(square.adjusted(dot, dot, -dot, -dot));
            }
        } else {
            painter->drawRoundedRect(square, 1.5, 1.5);
            QPen pen(mark, std::max<qreal>(1.5, side / 7));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            if (option->state & State_On) {
                const qreal s = side;
                const QPointF at = square.topLeft();
                const QPointF tick[] = {at + QPointF(0.22 * s, 0.52 * s),
                                        at + QPointF(0.42 * s, 0.72 * s),
                                        at + QPointF(0.78 * s, 0.30 * s)};
                painter->drawPolyline(tick, 3);
            } else if (option->state & State_NoChange) {
                painter->drawLine(square.topLeft() + QPointF(0.25 * side, 0.5 * side),
                                  square.topLeft() + QPointF(0.75 * side, 0.5 * side));
            }
        }
        painter->restore();
    }

    bool fusion_;
};

void InstallStyle() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        !dynamic_cast<FrameworkStyle*>(QApplication::style()))
        QApplication::setStyle(new FrameworkStyle);
}

} // namespace

void TApplication::StartIdle() {
    InstallStyle();
    if (impl_->about_to_block)
        return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    impl_->about_to_block =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { Idle(); });
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    impl_->repeat = timer;
}

void TApplication::StopIdle() {
    QObject::disconnect(impl_->about_to_block);
    impl_->about_to_block = {};
    delete impl_->repeat.data();
}

namespace {

// Any modal window holds idle work back, not only the program's own (ModalScope): Qt's file,
// colour and progress dialogs and a message box opened by anyone count alike. Closing one
// needs no wake-up of its own: the loop that handled the close waits next, and the work
// held back runs then.
bool ModalWindowOpen() {
    return ModalScope::Depth() > 0 || QGuiApplication::modalWindow() != nullptr;
}

} // namespace

void TApplication::Idle() {
    if (impl_->in_idle || ModalWindowOpen() || !impl_->repeat || impl_->repeat->isActive())
        return;
    impl_->in_idle = true;
    bool again = IdleAction(impl_->idle_count);
    impl_->in_idle = false;
    if (!impl_->repeat)
        return;
    if (again) {
        ++impl_->idle_count;
        impl_->repeat->start(kIdleRepeatMs);
    } else {
        impl_->idle_count = 0;
    }
}
