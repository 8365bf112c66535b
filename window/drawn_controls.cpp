/*
 * Paints picture buttons, captioned frames and wrapped texts, leaving the plain cases to the Qt
 * base classes. The text field rests on two helpers: TextArea gives the rectangle for the text,
 * and Lay breaks the text into lines of that width. Fit sizes the field from them, paintEvent
 * draws from them and PositionAt finds a text position from them, so that size, picture and mouse
 * agree. A change of text, width, font or style leads back to Fit, which does nothing until
 * SetRoom has been called.
 */
#include "window/drawn_controls.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

void FaceButton::paintEvent(QPaintEvent* event) {
    if (!HasFace()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // With text and icon emptied the style has only the bevel to draw; picture and caption are
    // placed below.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    bool down = isDown() || isChecked();
    // A held or checked button with no pressed picture shows its state by moving the contents one
    // pixel right and down.
    QRect area = rect().adjusted(3, 3, -3, -3);
    if (down && pressed_.isNull())
        area.translate(1, 1);
    // A caption wider than the face is set a little smaller rather than cut.
    QFont caption_font = font();
    const QString caption = QString(text()).remove('&');
    // The size drops by half a point until the caption fits or 6 points is reached, so a very long
    // one may still be too wide. A font set in pixels reports -1 here and is left as it is.
    while (QFontMetrics(caption_font).horizontalAdvance(caption) > area.width() &&
           caption_font.pointSizeF() > 6.0)
        caption_font.setPointSizeF(caption_font.pointSizeF() - 0.5);
    painter.setFont(caption_font);
    // The caption's height comes off the bottom of the picture's area; without a caption the
    // picture gets it all.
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
    QFrame::paintEvent(event);
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    QRect text_rect = rect().adjusted(4, 2, -4, 0);
    painter.drawText(text_rect, (centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop,
                     caption_);
}

WrappingTextField::WrappingTextField(QWidget* parent) : QLineEdit(parent) {
    // The new text may need the same height as the old, in which case Fit resizes nothing, so a
    // repaint is asked for here.
    connect(this, &QLineEdit::textChanged, this, [this] {
        Fit();
        update();
    });
}

void WrappingTextField::SetRoom(int tallest) {
    // Call this while the field still has the height it was made with, since a later call would
    // take a grown height as the least. The max below keeps least_ from exceeding tallest_, as the
    // clamp in Fit requires.
    least_ = height();
    tallest_ = std::max(least_, tallest);
    Fit();
}

QRect WrappingTextField::TextArea() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    // Where a line edit puts its text: its contents less the margins it keeps around it.
    constexpr int kHorizontalMargin = 2, kVerticalMargin = 1;
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
        .marginsRemoved(textMargins())
        .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

bool WrappingTextField::Wraps() const {
    // A text exactly as wide as the area stays on one line, as does any text before SetRoom, while
    // tallest_ is 0.
    return tallest_ > 0 && fontMetrics().horizontalAdvance(text()) > TextArea().width();
}

int WrappingTextField::Lay(QTextLayout* layout) const {
    QTextOption option(Qt::AlignLeft);
    // Lines break between words where they can; a word wider than the field is broken inside.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setFont(font());
    layout->setText(text());
    layout->setTextOption(option);
    const int width = TextArea().width();
    const int step = fontMetrics().height();
    int lines = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        // Lines sit one font height apart, at 0, 16, 32 for a height of 16; PositionAt divides by
        // the same step, so change both together.
        line.setPosition(QPointF(0, lines * step));
        ++lines;
    }
    layout->endLayout();
    return lines;
}

void WrappingTextField::Fit() {
    if (fitting_ || tallest_ == 0)
        return;
    // Starting from the least height lets the field shrink back once its text fits on one line
    // again.
    int wanted = least_;
    if (Wraps()) {
        QTextLayout layout;
        const int lines = Lay(&layout);
        // The height outside the text area is added to that of the lines: 3 lines of 16 in a field
        // of 20 with an area of 16 want 48 + 4 = 52, or 40 if that is the tallest allowed.
        wanted = std::clamp(lines * fontMetrics().height() + height() - TextArea().height(), least_,
                            tallest_);
    }
    if (wanted == height())
        return;
    // resize can run resizeEvent before it returns; the flag stops that from entering Fit again.
    fitting_ = true;
    resize(width(), wanted);
    fitting_ = false;
}

void WrappingTextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // Line breaks depend on the width alone, so a change of height needs no new fit.
    if (event->size().width() != event->oldSize().width())
        Fit();
}

void WrappingTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Fit();
}

void WrappingTextField::paintEvent(QPaintEvent* event) {
    if (!Wraps()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    QTextLayout layout;
    Lay(&layout);
    QList<QTextLayout::FormatRange> selections;
    if (hasSelectedText()) {
        QTextLayout::FormatRange selected;
        // The layout holds the same string as the line edit, so the selection's positions carry
        // over unchanged.
        selected.start = selectionStart();
        selected.length = selectionLength();
        selected.format.setBackground(palette().brush(QPalette::Highlight));
        selected.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections << selected;
    }
    const QRect area = TextArea();
    // Lines beyond the tallest height are still in the layout; the clip keeps them off the frame.
    painter.setClipRect(area);
    painter.setPen(palette().color(QPalette::Text));
    layout.draw(&painter, area.topLeft(), selections);
}

int WrappingTextField::PositionAt(const QPoint& at) const {
    QTextLayout layout;
    const int lines = Lay(&layout);
    if (lines == 0)
        return 0;
    const QRect area = TextArea();
    const int line = std::clamp((at.y() - area.top()) / fontMetrics().height(), 0, lines - 1);
    return layout.lineAt(line).xToCursor(at.x() - area.left());
}

// Laid out in lines, the field places the caret and the selection by its own lines; a line
// edit would take every point for one on its single line.
void WrappingTextField::mousePressEvent(QMouseEvent* event) {
    if (!Wraps() || event->button() != Qt::LeftButton) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    const int at = PositionAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier) {
        // The length is negative when the click is before the anchor, which setSelection accepts:
        // anchor 10 and position 4 give -6.
        setSelection(anchor_, at - anchor_);
    } else {
        anchor_ = at;
        setCursorPosition(at);
    }
    event->accept();
}

void WrappingTextField::mouseMoveEvent(QMouseEvent* event) {
    if (!Wraps() || !(event->buttons() & Qt::LeftButton)) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    const int at = PositionAt(event->position().toPoint());
    // Measured from the anchor and not from the last point, the selection turns round when the
    // drag crosses it.
    setSelection(anchor_, at - anchor_);
    event->accept();
}

void WrappingTextField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!Wraps() || event->button() != Qt::LeftButton) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    const int at = PositionAt(event->position().toPoint());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text());
    words.setPosition(at);
    // At the very start of a word the previous boundary would belong to what comes before, so the
    // position itself is the start. In "red apple", 4 and 6 both select from 4 to 9.
    const bool starts =
        words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem);
    const qsizetype start = starts ? at : std::max<qsizetype>(0, words.toPreviousBoundary());
    // The search backwards may have moved the finder, so it is put back before looking for the
    // end.
    words.setPosition(at);
    const qsizetype end = words.toNextBoundary();
    // A drag or Shift-click that follows extends from the start of the word.
    anchor_ = static_cast<int>(start);
    // No next boundary (-1) means the selection runs to the end of the text.
    setSelection(anchor_, static_cast<int>((end < 0 ? text().size() : end) - start));
    event->accept();
}
