#pragma once

// Controls the framework draws itself: push buttons with picture faces, and the sunken
// frames drawn around other controls. Framework-internal.

#include <QFrame>
#include <QIcon>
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
