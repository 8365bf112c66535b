#pragma once

// What screen readers and other tools on the accessibility bus see of the controls, and what
// they may do with them: the same as the user, through the same checks and notifications;
// and how the keyboard reaches the controls, so that what is read follows what is done.
// Framework-internal.

#include <QAccessible>

#include <functional>

class QAbstractButton;
class QLineEdit;
class QWidget;

// While one lives, the program itself is changing a control (its text, its check): such a
// change is no user's and sends no notification.
class ProgramChange {
public:
    ProgramChange() { ++depth_; }
    ~ProgramChange() { --depth_; }
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;
    static bool Active() { return depth_ > 0; }

private:
    static inline int depth_ = 0;
};

// Screen readers know the widget by this role instead of the one Qt gives its class.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

// A check box or radio button checked by other means than a click (the accessibility bus
// toggles it without clicking) sends notify, as the click would, once the change is done.
// Call before connecting the button's click.
void NotifyOutsideToggles(QAbstractButton* button, std::function<void()> notify);

// A check box or radio button chosen by its mnemonic is checked first and given the focus
// after, as an arrow key does in a radio group: the screen reader reads it once, in its new
// state. (Qt gives it the focus first, read as not checked, and checks it a moment later.)
void CheckBeforeFocusOnMnemonic(QAbstractButton* button);

// Tab enters the radio button's group at its checked button (at the first of the group while
// none is checked), as in dialogs on Windows: the group is one tab stop, and the arrow keys
// move within it. (Qt keeps the tab stop on the button that last had the focus, first of all
// on the group's first.) For each radio button of a group, once its group and focus policy
// are set.
void TabEntersAtTheCheckedButton(QAbstractButton* radio);

// Text put into the edit by other means than typing or the program (the accessibility bus
// sets it whole) passes the edit's validator as typed text does; refused, the edit keeps
// the text it had.
void CheckOutsideText(QLineEdit* edit);

// A control that may lie outside its window (as a template may place it): showing to screen
// readers only while some of it lies inside.
void ShowOnlyWhereShown(QWidget* widget, QAccessible::Role role);

// The dialog surface is described to screen readers by its labels that have a text as their
// buddy, each followed by that text ("Total Events : 3"), read as they are when asked.
void DescribeByLabelledValues(QWidget* surface);

// Our own faces for what Qt's would show wrongly: menu items that answer the bus before their
// command runs (a modal dialog would hold the call), combo boxes named by their labels.
// Installed once; harmless to call again.
void InstallAccessibleFaces();
