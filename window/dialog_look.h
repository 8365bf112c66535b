#pragma once

// How the windows look on today's desktops: the colours of the dialogs, chosen in one place
// from the desktop's palette so that text always stands out from what it is drawn on, in a
// light palette and in a dark one; the focus drawn on whichever control holds it; and
// captions with their mnemonic letters. Framework-internal.

#include <QColor>
#include <QPalette>
#include <QString>

#include <string>
#include <vector>

class QAbstractButton;
class QAbstractItemView;
class QFont;
class QObject;
class QWidget;

// A caption as Qt takes it: '&' before the mnemonic letter (a byte offset into the UTF-8
// text, -1 for none), and every '&' of the text itself doubled.
QString MnemonicText(const std::string& utf8, int mnemonic);

// The contrast ratio of two colours as WCAG 2 defines it: 1 (none) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// The colour itself when it contrasts with ground by least, else that colour moved toward
// black or white, whichever stands out more, until it does.
QColor StandingOut(const QColor& colour, const QColor& ground, double least);

// The palette of a dialog on a desktop with the given palette. A grey dialog gets the grey of
// the custom controls (the light one, or in a dark palette a grey as dark as the desktop's
// windows), with the 3-D shades to match; every text colour is moved, if need be, until it
// contrasts with the colour it is drawn on (4.5 : 1, disabled text 3 : 1).
QPalette DialogPalette(const QPalette& desktop, bool grey);

// Gives a dialog's surface (and so its controls) its palette, and gives it again whenever the
// desktop's palette changes. The control with the focus in it wears a plain ring, however
// the focus came (the desktop styles draw a faint frame, and only after a Tab key).
void ApplyDialogLook(QWidget* surface, bool grey);

// Makes a list as tall as the most whole lines that fit in its template's height, as a list
// box shows no part of a line: its bottom edge moves up (never down). Call once its height
// is the template's; it fits again when the font or the style changes.
void KeepWholeLines(QAbstractItemView* list);
// Gives such a list a new height to fill (its window was resized): it takes the most whole
// lines that fit in it.
void SetListRoom(QAbstractItemView* list, int height);

// Radio buttons' and check boxes' marks grow with their font: in a font taller than the
// desktop's standard one (9 points) they are as much larger than the style's own as the font
// is taller, so that they stay as plain beside the text; at that size and below they keep the
// style's. The buttons are a dialog's, in its font; owner keeps what they share.
void SizeMarksWithFont(const std::vector<QAbstractButton*>& buttons, const QFont& font,
                       QObject* owner);
