"""Records what a screen reader hears as a list takes the focus, at the four moments it does.

Usage (under dbus-run-session): focus_events.py PROGRAM HOLIDAYS_DAT

The program starts with three events due in the coming days on its own display and
accessibility bus; the keys go through the bus's keyboard as a user types them. Printed for
each moment: the focus and state events in the order they came, then the object the last focus
event was for (where the screen reader's attention is) and whether it reports itself focused.
"""

import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_support import (EventLog, Program, Session, event_record, focus_on,  # noqa: E402
                         last_focus, wait_for)

MAIN = "Quillane - Main Window"
SETUP = "Quillane - Event Setup"


def coming_events(today=None):
    """Three yearly events due in one, two and three days."""
    today = today or datetime.date.today()
    records = b""
    for days, name in ((1, "Ann"), (2, "Bob"), (3, "Cy")):
        day = today + datetime.timedelta(days=days)
        records += event_record(day.month, day.day, 1970, name, "Birthday", yearly=True)
    return records


def moments(session, program):
    """Yields (moment, a word of the line it should read, events heard) for each of the four
    moments, in order."""
    log = EventLog(program)

    # On a loaded machine the line's focus may come a moment after the list's: listened for
    # until it comes (or the wait ends, and the moment is told as heard).
    def heard():
        return log.take(until=focus_on(lambda focus: focus.role == "list item"))

    try:
        session.activate(MAIN)
        yield "At start (the main window made active)", "current date", heard()

        session.key("Tab", ("Shift_L",))
        log.take(until=focus_on(lambda focus: focus.role == "radio button"))
        session.key("Tab")
        yield "Tab into the main list", "current date", heard()

        session.key("e", ("Alt_L",))
        program.window(SETUP)
        yield "Event Setup opens (Alt+E)", "Ann", heard()

        session.key("d", ("Alt_L",))
        box = program.find("alert", root=program.app, what="a message box")
        # Its button has the focus (and the box the keyboard) before Escape is typed.
        log.take(until=focus_on(lambda focus: focus.role == "push button"))
        title = box.name
        session.key("Escape")
        wait_for(lambda: program.gone(box), "the message box to close")
        session.activate(SETUP)  # as the window manager gives the focus back
        yield "Back from the message box %r (Delete, then Escape)" % title, "Ann", heard()
    finally:
        log.close()


def describe(program, heard):
    focus = last_focus(heard)
    lines = ["  " + repr(h) for h in heard] or ["  (nothing)"]
    if focus is None:
        lines.append("  => no focus event")
    else:
        focused = focus.source is not None and program.focused(focus.source)
        lines.append("  => focus on %s %r%s" % (focus.role, focus.name,
                                                 ", reports focused" if focused else
                                                 ", NOT reporting focused"))
    return "\n".join(lines)


def main():
    program_path, holidays = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    session = Session()
    try:
        program = Program(session, program_path, holidays=holidays, events=coming_events())
        try:
            for moment, _, heard in moments(session, program):
                print(moment + ":")
                print(describe(program, heard))
        finally:
            program.close()
    finally:
        session.close()


if __name__ == "__main__":
    main()
