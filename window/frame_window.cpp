#include "window/frame_window.h"

#include "core/resource_set.h"
#include "window/accessible_controls.h"
#include "window/dialog_look.h"
#include "window/qt_support.h"
#include "window/resource_registry.h"
#include "window/screen_fit.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

struct TFrameWindow::Impl {
    QVBoxLayout* layout = nullptr;
    bool client_placed = false;
};

TFrameWindow::TFrameWindow(TWindow* parent, const char* title, TWindow* client,
                           bool shrink_to_client)
    : TWindow(parent), client_(client), shrink_(shrink_to_client), impl_(std::make_unique<Impl>()) {
    if (client_)
        client_->SetParent(this);
    title_ = title ? title : "";
}

TFrameWindow::~TFrameWindow() {
    delete client_;
    client_ = nullptr;
    QWidget* w = Widget();
    SetWidget(nullptr);
    delete w;
}

void TFrameWindow::SetMenuResource(const char* name) {
    menu_ = name ? name : "";
}
void TFrameWindow::SetIconResource(const char* name) {
    icon_ = name ? name : "";
}
void TFrameWindow::SetAcceleratorTable(int id) {
    accelerators_ = id;
}
void TFrameWindow::SetFixedSize(bool fixed) {
    fixed_ = fixed;
}
void TFrameWindow::SetMaximizeBox(bool shown) {
    maximize_box_ = shown;
}

namespace {

// The window that a menu command goes to first: the one with the focus in this frame, else
// the frame's client.
TWindow* CommandTarget(QWidget* frame, TWindow* self, TWindow* client) {
    QWidget* focus = QApplication::focusWidget();
    TWindow* target = focus && focus->window() == frame ? TWindow::FromWidget(focus) : nullptr;
    if (!target || target == self)
        target = client ? client : self;
    return target;
}

// A checkable item's mark follows what the program says, not Qt's own toggle: it is set
// again after its command has run (show_check) and each time its menu opens.
void AddItems(QMenu* menu, const std::vector<MenuItem>& items,
              const std::function<void(int)>& dispatch,
              const std::function<void(QAction*)>& show_check) {
    for (const MenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (!item.items.empty()) {
            AddItems(menu->addMenu(MnemonicText(item.text, item.mnemonic)), item.items, dispatch,
                     show_check);
        } else {
            QAction* action = menu->addAction(MnemonicText(item.text, item.mnemonic));
            action->setData(item.command);
            action->setEnabled(!item.disabled);
            action->setCheckable(item.checkable);
            int command = item.command;
            // The command may end the window, and the action with it.
            QObject::connect(action, &QAction::triggered, action,
                             [dispatch, show_check, command, self = QPointer<QAction>(action)] {
                                 dispatch(command);
                                 if (self && self->isCheckable())
                                     show_check(self);
                             });
        }
    }
}

// A menu bar whose separator sends the entries after it to the bar's right end, as the
// desktop styles do it for none but the old Motif look.
class RightEndStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DrawMenuBarSeparator)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

bool TFrameWindow::Create() {
    if (Widget())
        return true;
    auto* frame = new QWidget(Parent() ? Parent()->Widget() : nullptr, Qt::Window);
    if (fixed_ || !maximize_box_)
        frame->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint |
                              (fixed_ ? Qt::MSWindowsFixedSizeDialogHint : Qt::Widget));
    frame->setWindowTitle(ToQt(title_));
    // A plain widget is a filler to screen readers; this one is the program's window.
    SetAccessibleRole(frame, QAccessible::Window);
    InstallAccessibleFaces();
    if (!icon_.empty())
        frame->setWindowIcon(ResourceRegistry::Image(QString::fromStdString(icon_)));
    SetWidget(frame);
    WhenFramed(
        frame, [this] { FrameKnown(); }, false);

    impl_->layout = new QVBoxLayout(frame);
    impl_->layout->setContentsMargins(0, 0, 0, 0);
    impl_->layout->setSpacing(0);
    if (fixed_)
        impl_->layout->setSizeConstraint(QLayout::SetFixedSize);
    else if (shrink_)
        impl_->layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    QPointer<QWidget> guard(frame);
    auto dispatch = [this, guard](int command) {
        if (guard)
            CommandTarget(guard, this, client_)->Command(command);
    };
    auto show_check = [this, guard](QAction* action) {
        if (!guard)
            return;
        const auto on = CommandTarget(guard, this, client_)->CheckState(action->data().toInt());
        action->setChecked(on.value_or(false));
    };
    if (const MenuTemplate* menu = menu_.empty() ? nullptr : &ResourceRegistry::Menu(menu_)) {
        auto* bar = new QMenuBar(frame);
        bar->setNativeMenuBar(false);
        // One bar for all the menus, so that the arrow keys and screen readers go through
        // them all; its style puts what follows the separator at its end. Set before any
        // entry is added, so that the bar measures its entries once they are all in.
        if (std::any_of(menu->items.begin(), menu->items.end(), [](const MenuItem& item) {
                return !item.items.empty() && !item.separator && item.right_justified;
            })) {
            auto* style = new RightEndStyle(QStyleFactory::create(QApplication::style()->name()));
            style->setParent(bar);
            bar->setStyle(style);
        }
        bool right = false;
        for (const MenuItem& item : menu->items) {
            if (item.items.empty() && !item.separator) {
                QAction* action = bar->addAction(MnemonicText(item.text, item.mnemonic));
                action->setEnabled(!item.disabled);
                int command = item.command;
                QObject::connect(action, &QAction::triggered, action,
                                 [dispatch, command] { dispatch(command); });
                continue;
            }
            if (item.separator)
                continue;
            if (item.right_justified && !right) {
                right = true;
                bar->addSeparator();
            }
            QMenu* popup = bar->addMenu(MnemonicText(item.text, item.mnemonic));
            AddItems(popup, item.items, dispatch, show_check);
            // An item is available when the window with the focus, or a parent, handles it.
            QObject::connect(popup, &QMenu::aboutToShow, popup, [this, guard, popup, show_check] {
                if (!guard)
                    return;
                TWindow* target = CommandTarget(guard, this, client_);
                for (QAction* action : popup->actions())
                    if (!action->isSeparator() && !action->menu()) {
                        action->setEnabled(target->HasCommandHandler(action->data().toInt()));
                        if (action->isCheckable())
                            show_check(action);
                    }
            });
        }
        impl_->layout->setMenuBar(bar);
        // F10 opens the menu bar, as desktop users expect.
        auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), frame);
        QObject::connect(f10, &QShortcut::activated, bar, [bar] {
            for (QAction* action : bar->actions())
                if (action->menu() && action->isEnabled()) {
                    bar->setActiveAction(action);
                    return;
                }
        });
    }
    if (accelerators_)
        for (const Accelerator& entry : ResourceRegistry::Accelerators(accelerators_).entries) {
            auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(entry.key)), frame);
            int command = entry.command;
            QObject::connect(shortcut, &QShortcut::activated, shortcut,
                             [dispatch, command] { dispatch(command); });
        }

    SetupWindow();
    if (!impl_->client_placed)
        TFrameWindow::SetupWindow();
    return true;
}

void TFrameWindow::SetupWindow() {
    QWidget* frame = Widget();
    if (!frame || impl_->client_placed)
        return;
    impl_->client_placed = true;
    if (client_ && client_->Create() && client_->Widget()) {
        QWidget* client = client_->Widget();
        impl_->layout->addWidget(client);
        client->show();
        // The client ends the frame: when its window goes, the frame closes (after the
        // handler that ended the client has returned).
        QObject::connect(client, &QObject::destroyed, frame, [frame] {
            QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
        });
    }
    impl_->layout->activate();
    if (shrink_ && !fixed_) {
        // At the client's own size, which it keeps within the screen.
        frame->resize(impl_->layout->totalSizeHint()
                          .boundedTo(AvailableArea(frame).size() - FrameAllowance())
                          .expandedTo(frame->minimumSize()));
    } else if (!fixed_) {
        frame->adjustSize();
    }
}

TFrameWindow::Rect TFrameWindow::GetWindowRect() const {
    QWidget* w = Widget();
    if (!w)
        return {0, 0, 0, 0};
    QRect r = w->frameGeometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

void TFrameWindow::MoveWindow(int left, int top) {
    QWidget* w = Widget();
    if (!w)
        return;
    w->move(KeptOnScreen(QRect(QPoint(left, top), OuterSize(w)), AvailableArea(w)));
}

void TFrameWindow::CloseWindow(int /*retval*/) {
    if (QWidget* w = Widget())
        w->close();
}

void TFrameWindow::BringToFront() {
    QWidget* w = Widget();
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    else
        w->show();
    w->raise();
    // Under X11 Qt asks the window manager through _NET_ACTIVE_WINDOW; a manager that guards
    // against stolen focus may mark the window as wanting attention instead.
    w->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w) {
        modal->raise();
        modal->activateWindow();
    }
}

void GetDEVres(int* xres, int* yres) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect r = screen ? screen->geometry() : QRect();
    if (xres)
        *xres = r.width();
    if (yres)
        *yres = r.height();
}
