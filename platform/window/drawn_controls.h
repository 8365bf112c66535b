#pragma once

// Controls the framework draws itself: push buttons with picture faces, and the sunken
// frames drawn around other controls. Framework-internal.

#include <QFrame>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <QStylePainter>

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
    void paintEvent(QPaintEvent* event) override {
        if (!HasFace()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        bool down = isDown() || isChecked();
        QRect area = rect().adjusted(3, 3, -3, -3);
        if (down && pressed_.isNull())
            area.translate(1, 1);
        // A caption wider than the face is set a little smaller rather than cut.
        QFont caption_font = font();
        const QString caption = QString(text()).remove('&');
        while (QFontMetrics(caption_font).horizontalAdvance(caption) > area.width() &&
               caption_font.pointSizeF() > 6.0)
            caption_font.setPointSizeF(caption_font.pointSizeF() - 0.5);
        painter.setFont(caption_font);
        int text_height = text().isEmpty() ? 0 : QFontMetrics(caption_font).height();
        QRect picture = area.adjusted(0, 0, 0, -text_height);
        const QIcon& face = down && !pressed_.isNull() ? pressed_ : normal_;
        face.paint(&painter, picture, Qt::AlignCenter,
                   isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // The mnemonic letter is underlined as the style does it on other buttons.
        const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)
                                 ? Qt::TextShowMnemonic
                                 : Qt::TextHideMnemonic;
        if (text_height > 0)
            painter.drawItemText(area, Qt::AlignHCenter | Qt::AlignBottom | mnemonic, palette(),
                                 isEnabled(), text(), QPalette::ButtonText);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(4, 4, -4, -4);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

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
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        if (caption_.isEmpty())
            return;
        QPainter painter(this);
        QRect text_rect = rect().adjusted(4, 2, -4, 0);
        painter.drawText(text_rect, (centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop,
                         caption_);
    }

private:
    QString caption_;
    bool centred_;
};
