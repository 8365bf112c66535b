#pragma once

// The surface a dialog's controls sit on, modal (a QDialog) or a frame's client (a plain
// widget). Framework-internal.

#include "window/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QSize>
#include <QWidget>

// What the dialog knows of its surface whatever its kind: it can let go of it, after which
// the surface answers keys and the close box as a plain widget would.
class OwnedSurface {
public:
    explicit OwnedSurface(TWindow* owner) : owner_(owner) {}
    virtual ~OwnedSurface() = default;
    void Disown() { owner_ = nullptr; }
    // The size a surface that may be resized opens at: the one a frame around it fits first.
    void SetOpeningSize(QSize size) { opening_ = size; }

protected:
    TWindow* owner_;
    QSize opening_;
};

// The keys every dialog answers the same way: Escape is Cancel; Enter clicks the push
// button with the focus, or else is OK. Both go through the response table.
template <class Base> class DialogSurface : public Base, public OwnedSurface {
public:
    DialogSurface(TWindow* owner, QWidget* parent) : Base(parent), OwnedSurface(owner) {}
    QSize sizeHint() const override { return opening_.isValid() ? opening_ : Base::sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!owner_ || (event->modifiers() & ~Qt::KeypadModifier)) {
            Base::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Escape:
            owner_->Command(IDCANCEL);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                button && Base::isAncestorOf(button) && button->isEnabled())
                button->click();
            else
                owner_->Command(IDOK);
            return;
        default:
            Base::keyPressEvent(event);
        }
    }
    void closeEvent(QCloseEvent* event) override {
        if (!owner_) {
            Base::closeEvent(event);
            return;
        }
        // The close box is Cancel, as the dialog's own close handling decides.
        event->ignore();
        owner_->CloseWindow(IDCANCEL);
    }
};

class ModalSurface : public DialogSurface<QDialog> {
public:
    using DialogSurface::DialogSurface;
    void reject() override {
        if (owner_)
            owner_->CloseWindow(IDCANCEL);
        else
            QDialog::reject();
    }
};

using ChildSurface = DialogSurface<QWidget>;
