#pragma once

// Our small application framework on Qt Widgets: windows with response tables, dialogs
// built from the resource templates, and the controls the program's dialogs use.

#include "window/window_codes.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

// A window of the program. It owns its child windows (controls, a frame's client) and maps
// command ids and message numbers to handlers: its response table.
class TWindow {
public:
    explicit TWindow(TWindow* parent);
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    using CommandHandler = std::function<void()>;
    using MessageHandler = std::function<long(unsigned wparam, long lparam)>;

    // Response table entries. A command id answers a menu item, an accelerator and a click
    // of the child control with that id alike; but only a menu item's or an accelerator's
    // command travels on to the windows below (see Command and ControlCommand).
    void OnCommand(int id, CommandHandler handler);
    void OnMessage(unsigned message, MessageHandler handler);
    // A notification (LBN_SELCHANGE, ...) from the child control with the given id.
    void OnNotify(int id, unsigned code, CommandHandler handler);
    // Whether the checkable menu item of a command shows its check mark, asked when its menu
    // opens and after the command has run.
    using CheckHandler = std::function<bool()>;
    void OnCheckState(int id, CheckHandler handler);

    // Runs the handler of a command: this window's, else its parent's and so on up. False
    // when no window on the way has one.
    bool Command(int id);
    bool HasCommandHandler(int id) const; // here or in a parent
    // The check state of a command, here or in a parent; none when no window on the way says.
    std::optional<bool> CheckState(int id) const;
    // Runs the handler of a control's notification, here or in a parent; false if none.
    bool Notify(int id, unsigned code);
    // What the controls send: a click (the command of the control's id) and a notification
    // run only this window's own handler. A control's id means something only to the window
    // that holds it; the same number may be another command of a window below (the entry
    // dialog's check box 108 is not the reminder window's Show Upcoming, 108). False when none.
    bool ControlCommand(int id);
    bool ControlNotify(int id, unsigned code);
    // Delivers a message synchronously to this window's handler; 0 when it has none.
    long SendMessage(unsigned message, unsigned wparam = 0, long lparam = 0);

    // A modal message box over this window: fixed text, short caption, no icon. Returns
    // IDOK, IDCANCEL, IDYES or IDNO.
    int MessageBox(const char* text, const char* caption, unsigned type = MB_OK);

    // Called once the window's widget exists; derived windows set up their controls here
    // and call the base first.
    virtual void SetupWindow() {}
    // Asks the window to close (as its close box would).
    virtual void CloseWindow(int retval = IDCANCEL);

    TWindow* Parent() const { return parent_; }
    // A frame adopts its client this way, so that commands bubble from the client to it.
    void SetParent(TWindow* parent) { parent_ = parent; }
    // The window a widget (or the nearest of its parent widgets) stands for; null if none.
    static TWindow* FromWidget(QWidget* widget);
    QWidget* Widget() const { return widget_; }
    // Creates the widget (and for a dialog its controls) if it does not exist yet.
    virtual bool Create();

    // Called by the framework when this window's widget is destroyed.
    std::function<void()> on_destroyed;

protected:
    // The widget that stands for this window; set by Create of the derived class.
    void SetWidget(QWidget* widget);
    virtual QWidget* MakeWidget();

private:
    TWindow* parent_;
    QWidget* widget_ = nullptr;
    std::map<int, CommandHandler> commands_;
    std::map<unsigned, MessageHandler> messages_;
    std::map<std::pair<int, unsigned>, CommandHandler> notifications_;
    std::map<int, CheckHandler> check_states_;
    struct WidgetLink;
    std::unique_ptr<WidgetLink> link_;
};
