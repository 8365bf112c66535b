/*
 * Paints picture buttons and the captions of sunken frames on top of what Qt draws. A button with
 * a picture gets an empty bevel from the style, then the picture, the caption at the bottom and
 * the focus mark. Without a picture or a caption, Qt's own painting is all there is.
 */
#include "window/drawn_controls.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

void FaceButton::paintEvent(QPaintEvent* event) {
    if (!HasFace()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are emptied so that the style draws the bevel alone.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    bool down = isDown() || isChecked();
    QRect area = rect().adjusted(3, 3, -3, -3);
    // Without a pressed picture, the press shows as a one-pixel shift of picture and caption
    // together.
    if (down && pressed_.isNull())
        area.translate(1, 1);
    // A caption wider than the face is set a little smaller rather than cut.
    QFont caption_font = font();
    const QString caption = QString(text()).remove('&');
    // Shrinking stops at 6 points even if the caption is still too wide; a font sized in pixels
    // reports -1 points and keeps its size.
    while (QFontMetrics(caption_font).horizontalAdvance(caption) > area.width() &&
           caption_font.pointSizeF() > 6.0)
        caption_font.setPointSizeF(caption_font.pointSizeF() - 0.5);
    painter.setFont(caption_font);
    int text_height = text().isEmpty() ? 0 : QFontMetrics(caption_font).height();
    QRect picture = area.adjusted(0, 0, 0, -text_height);
    const QIcon& face = down && !pressed_.isNull() ? pressed_ : normal_;
    face.paint(&painter, picture, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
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

void RecessedFrame::paintEvent(QPaintEvent* event) {
    // The panel is painted first so that the caption lies over it.
    QFrame::paintEvent(event);
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    QRect text_rect = rect().adjusted(4, 2, -4, 0);
    painter.drawText(text_rect, (centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop,
                     caption_);
}
