/*
 * Routes commands, notifications and messages to handlers registered by id, and pairs each window
 * with a Qt widget that either side may outlive. Create makes the widget, SetWidget links it both
 * ways, and SetupWindow runs last, when the widget can be reached. Command, Notify,
 * HasCommandHandler and CheckState climb the parent chain until a window has an entry;
 * ControlCommand, ControlNotify and SendMessage ask this window alone.
 */
#include "window/window.h"

#include "window/modal_scope.h"
#include "window/qt_support.h"
#include "window/screen_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {
const char kWindowProperty[] = "quillane_window";
}

// Ties the widget's lifetime to the window: when Qt destroys the widget, the window forgets
// it and tells on_destroyed.
struct TWindow::WidgetLink {
    QMetaObject::Connection destroyed;
};

TWindow::TWindow(TWindow* parent) : parent_(parent), link_(std::make_unique<WidgetLink>()) {}

// Disconnecting comes first, so that deleting the widget does not call back into a window being
// destroyed. Clearing the property keeps FromWidget from returning this window while the widget
// goes. If Qt destroyed the widget earlier, widget_ is already null and nothing is deleted twice.
TWindow::~TWindow() {
    QObject::disconnect(link_->destroyed);
    if (widget_) {
        widget_->setProperty(kWindowProperty, QVariant());
        delete widget_;
    }
}

// A later handler for the same id replaces the earlier one.
void TWindow::OnCommand(int id, CommandHandler handler) {
    commands_[id] = std::move(handler);
}

void TWindow::OnMessage(unsigned message, MessageHandler handler) {
    messages_[message] = std::move(handler);
}

void TWindow::OnNotify(int id, unsigned code, CommandHandler handler) {
    notifications_[{id, code}] = std::move(handler);
}

void TWindow::OnCheckState(int id, CheckHandler handler) {
    check_states_[id] = std::move(handler);
}

// The nearest window wins: if this window and its parent both handle 101, only this one's handler
// runs. True means that a handler was found, whatever it did.
bool TWindow::Command(int id) {
    for (TWindow* w = this; w; w = w->parent_) {
        auto it = w->commands_.find(id);
        if (it != w->commands_.end()) {
            // Copied: the handler may replace itself or end the window.
            CommandHandler handler = it->second;
            handler();
            return true;
        }
    }
    return false;
}

bool TWindow::HasCommandHandler(int id) const {
    for (const TWindow* w = this; w; w = w->parent_)
        if (w->commands_.count(id))
            return true;
    return false;
}

// Empty when no window up the chain answers for the id, which differs from an answer of false.
std::optional<bool> TWindow::CheckState(int id) const {
    for (const TWindow* w = this; w; w = w->parent_) {
        auto it = w->check_states_.find(id);
        if (it != w->check_states_.end())
            return it->second();
    }
    return std::nullopt;
}

bool TWindow::Notify(int id, unsigned code) {
    for (TWindow* w = this; w; w = w->parent_) {
        auto it = w->notifications_.find({id, code});
        if (it != w->notifications_.end()) {
            CommandHandler handler = it->second;
            handler();
            return true;
        }
    }
    return false;
}

bool TWindow::ControlCommand(int id) {
    auto it = commands_.find(id);
    if (it == commands_.end())
        return false;
    CommandHandler handler = it->second;
    handler();
    return true;
}

bool TWindow::ControlNotify(int id, unsigned code) {
    auto it = notifications_.find({id, code});
    if (it == notifications_.end())
        return false;
    CommandHandler handler = it->second;
    handler();
    return true;
}

// A registered WM_CLOSE handler takes the place of the default closing, so it must call
// CloseWindow itself if the window is to close.
long TWindow::SendMessage(unsigned message, unsigned wparam, long lparam) {
    auto it = messages_.find(message);
    if (it != messages_.end()) {
        MessageHandler handler = it->second;
        return handler(wparam, lparam);
    }
    if (message == WM_CLOSE)
        CloseWindow(IDCANCEL);
    return 0;
}

int TWindow::MessageBox(const char* text, const char* caption, unsigned type) {
    QWidget* owner = widget_ ? widget_->window() : QApplication::activeWindow();
    QMessageBox box(owner);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(ToQt(caption ? caption : ""));
    box.setText(ToQt(text ? text : ""));
    box.setTextFormat(Qt::PlainText);
    // The result when AnswerOf gives 0 for the clicked button: the declining answer where the box
    // offers one.
    int fallback = IDOK;
    switch (type) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        fallback = IDCANCEL;
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        fallback = IDNO;
        break;
    // The type is compared whole, so a value with further flags combined into it also gets the
    // plain OK box.
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }
    // Follows setWindowTitle, as the width is measured from the box's title.
    WideEnoughForTitle(&box);
    {
        ModalScope modal;
        box.exec();
    }
    const int answer = AnswerOf(box.standardButton(box.clickedButton()));
    return answer != 0 ? answer : fallback;
}

void TWindow::CloseWindow(int /*retval*/) {
    if (widget_)
        widget_->close();
}

bool TWindow::Create() {
    if (!widget_) {
        SetWidget(MakeWidget());
        if (!widget_)
            return false;
        SetupWindow();
    }
    // SetupWindow may have ended the widget, which clears widget_, so it is checked again.
    return widget_ != nullptr;
}

QWidget* TWindow::MakeWidget() {
    return new QWidget(parent_ ? parent_->Widget() : nullptr);
}

void TWindow::SetWidget(QWidget* widget) {
    // The former widget is let go, not deleted; its later destruction no longer clears widget_.
    QObject::disconnect(link_->destroyed);
    widget_ = widget;
    if (!widget)
        return;
    // Stored as a TWindow pointer exactly, because FromWidget casts the void pointer back to that
    // type.
    widget->setProperty(kWindowProperty, QVariant::fromValue(static_cast<void*>(this)));
    link_->destroyed = QObject::connect(widget, &QObject::destroyed, [this] {
        widget_ = nullptr;
        if (on_destroyed)
            on_destroyed();
    });
}

// Climbs from a control to the nearest enclosing widget that carries a window; null when none
// does.
TWindow* TWindow::FromWidget(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property(kWindowProperty);
        if (v.isValid())
            if (void* p = v.value<void*>())
                return static_cast<TWindow*>(p);
    }
    return nullptr;
}
