#pragma once

// Controls the framework draws itself: push buttons with picture faces, the sunken frames
// drawn around other controls, and the read-only texts that wrap. Framework-internal.

#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <utility>

// A push button with a picture face (the normal and the pressed picture) above its text;
// without a picture it is a plain button.
class FaceButton : public QPushButton {
public:
    FaceButton(const QString& text, QIcon normal, QIcon pressed, QWidget* parent)
        : QPushButton(text, parent), normal_(std::move(normal)), pressed_(std::move(pressed)) {
        setAutoDefault(false);
    }
    bool HasFace() const { return !normal_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon normal_, pressed_;
};

// A sunken frame around other controls, with an optional caption at its top.
class RecessedFrame : public QFrame {
public:
    RecessedFrame(const QString& caption, bool centred, QWidget* parent)
        : QFrame(parent), caption_(caption), centred_(centred) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    bool centred_;
};

class QTextLayout;

// A read-only edit without a border: a text the program shows, such as a description. A text
// wider than the field is laid out in lines, and the field grows down to show them, up to
// the room it is given (never shorter than it was made); it is still an edit to the user
// and to screen readers, selected and copied as one.
class WrappingTextField : public QLineEdit {
public:
    explicit WrappingTextField(QWidget* parent);
    // The height the field may grow to; the height it has now is the least.
    void SetRoom(int tallest);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool Wraps() const;
    QRect TextArea() const;
    // Lays the text out in lines of the field's width; returns how many.
    int Lay(QTextLayout* layout) const;
    int PositionAt(const QPoint& at) const;
    void Fit();

    int least_ = 0, tallest_ = 0;
    int anchor_ = 0;
    bool fitting_ = false;
};
