#pragma once

// Windows kept within the screen: where a window goes so that its frame lies in the
// screen's available area, and where a window beside another leaves it in view.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

class QMessageBox;
class QString;
class QWidget;

// What a window manager's frame likely adds to a window before it is known.
QSize FrameAllowance();
// A window's outer size: its frame's once the window manager has put one around it, else
// the likely one.
QSize OuterSize(const QWidget* window);
// A window's outer rectangle on the screen: its frame's, with room for a title bar where the
// window manager has put none above it (yet, or without a window manager at all).
QRect OuterRect(const QWidget* window);
// The available area (without panels) of the screen a widget is on, else of the primary one.
QRect AvailableArea(const QWidget* near);

// Where a window's frame goes to lie within room, as near as can be to where it is; a frame
// larger than room keeps its top left corner in it.
QPoint KeptOnScreen(const QRect& frame, const QRect& room);

// Fits a top-level window about to be shown (a dialog the framework did not build, such as a
// file dialog) to the available area of the screen of `over` (else its own): no larger, with
// its frame, than the area, and no smaller than its layout allows unless the area is smaller
// still; its frame centred over `over`'s (else where it is) and kept within the area. Again
// once the window manager has framed it, with the frame as it is.
void FitOnScreenOver(QWidget* window, const QWidget* over);

// Where a window that serves another (`by`, its outer rectangle) goes within room, and how
// large it is (its outer rectangle, at most `preferred`), so that it leaves `by` in view and
// `keep_clear` (the title bar, menu bar, buttons and fields of `by`) most of all:
//  - beside `by`, in the largest of the free strips (right, left, below, above) that holds
//    it at a size where it still reads (`readable`);
//  - else over `by`, clear of `keep_clear`, where it covers the least of `by`, at a size
//    where it still reads;
//  - else the same two at any size it can take (`least`);
//  - else at its smallest, where it covers the least, `keep_clear` weighing most.
// A size reads (or can be taken) when it is at least as wide and as tall as one of the list:
// a window whose controls take more lines when narrow has one size for each layout.
QRect PlaceBeside(QSize preferred, const std::vector<QSize>& readable,
                  const std::vector<QSize>& least, const QRect& by,
                  const std::vector<QRect>& keep_clear, const QRect& room);

// The width a window needs for the window manager to show its title whole: the title in a
// title bar's bold face, the window's icon and the title bar's buttons.
int TitleBarWidth(const QString& title);
// Makes a message box at least as wide as its title bar needs.
void WideEnoughForTitle(QMessageBox* box);
