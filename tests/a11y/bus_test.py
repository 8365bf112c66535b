"""The program driven only through the accessibility bus, as a screen reader drives it.

Usage (under dbus-run-session): bus_test.py PROGRAM HOLIDAYS_DAT [TEST_NAME ...]
"""

import datetime
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_support import (EventLog, Program, Session, event_record, last_focus,  # noqa: E402
                         wait_for)
from focus_events import coming_events, moments  # noqa: E402

PROGRAM = HOLIDAYS = None
MAIN = "Quillane - Main Window"


class BusTest(unittest.TestCase):
    # One display and bus for the process: the bus client stays with the bus it first found.
    @classmethod
    def setUpClass(cls):
        cls.session = Session()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def start(self, **kw):
        if "data_dir" not in kw:
            kw["holidays"] = HOLIDAYS
        program = Program(self.session, PROGRAM, **kw)
        self.addCleanup(program.close)
        return program

    def press(self, p, name, root):
        p.do(p.find("push button", name, root), "Press")

    def line(self, p, lst, name):
        return p.find("list item", name, root=lst)

    def test_a_line_selected_through_the_bus_is_the_one_modify_opens(self):
        p = self.start(events=event_record(3, 20, 1960, "Ann", "Birthday", yearly=True) +
                       event_record(5, 2, 1970, "Bob", "Anniversary", yearly=True))
        self.press(p, "Events", p.window(MAIN))
        setup = p.window("Quillane - Event Setup")
        lst = p.find("list", "Date, Name, Notify, Old?, Event", setup)
        # By the line's own action, then by the list's selection.
        for select, name in ((lambda: p.do(self.line(p, lst, "05/02/1970, Bob, Yearly, Anniversary"),
                                           "Toggle"), "Bob"),
                             (lambda: lst.queryTable().addRowSelection(0), "Ann")):
            select()
            self.press(p, "Modify", setup)
            entry = p.window("Event Entry")
            self.assertEqual(p.find("text", "Name", entry).queryText().getText(0, -1), name)
            self.press(p, "Cancel", entry)
            wait_for(lambda: p.gone(entry), "the entry to close")

    def test_the_enabled_check_box_toggled_through_the_bus_is_saved_on(self):
        p = self.start()
        before = p.file("holidays.dat")
        self.press(p, "Holidays", p.window(MAIN))
        setup = p.window("Quillane - Holiday Setup")
        lst = p.find("list", "Holiday Name, Days, Enabled", setup)
        p.do(self.line(p, lst, "Epiphany, 3 days, disabled"), "Toggle")
        check = p.find("check box", "Enabled", setup)
        wait_for(lambda: not p.checked(check), "Epiphany's state shown")
        p.do(check, "Toggle")
        self.line(p, lst, "Epiphany, 3 days, enabled")  # the list follows the check
        self.press(p, "OK", setup)
        wait_for(lambda: p.file("holidays.dat") != before, "the table saved")
        p.stop()
        again = self.start(data_dir=p.dir)
        self.press(again, "Holidays", again.window(MAIN))
        setup = again.window("Quillane - Holiday Setup")
        self.line(again, again.find("list", "Holiday Name, Days, Enabled", setup),
                  "Epiphany, 3 days, enabled")

    def test_text_set_through_the_bus_passes_the_edits_check(self):
        p = self.start()
        self.press(p, "Events", p.window(MAIN))
        setup = p.window("Quillane - Event Setup")
        self.press(p, "Add", setup)
        entry = p.window("Event Entry")
        name = p.find("text", "Name", entry)
        for refused in ("Bob\tSmith", "\u65e5\u672c Caf\u00e9"):
            name.queryEditableText().setTextContents(refused)
            self.assertEqual(name.queryText().getText(0, -1), "", refused)
        for field, text in (("Month", "3"), ("Day", "20"), ("Year", "1960"),
                            ("Name", "Caf\u00e9 Zo\u00eb")):
            edit = p.find("text", field, entry)
            edit.queryEditableText().setTextContents(text)
            self.assertEqual(edit.queryText().getText(0, -1), text)
        # Inserted as typed, and refused as typing refuses it.
        name.queryEditableText().insertText(4, "\t", 1)
        name.queryEditableText().insertText(4, "\u65e5", 1)
        self.assertEqual(name.queryText().getText(0, -1), "Caf\u00e9 Zo\u00eb")
        self.press(p, "OK", entry)
        wait_for(lambda: p.gone(entry), "the entry to close")
        self.press(p, "Exit", setup)
        record = wait_for(lambda: p.file("events.dat"), "the event saved")
        self.assertEqual(len(record), 112)
        self.assertEqual(record[8:29].rstrip(b"\0"), "Caf\u00e9 Zo\u00eb".encode("cp1252"))

    def test_a_menu_command_that_opens_a_dialog_answers_the_bus_first(self):
        p = self.start()
        main = p.window(MAIN)
        bar = p.find("menu bar", root=main)
        for item, title, close in (
                (lambda: p.find("menu item", "Options", bar), "Quillane Options", "Cancel"),
                (lambda: p.find("menu item", "About...", bar, what="About..."), "About Quillane",
                 "OK")):
            started = time.monotonic()
            p.do(item(), "Press")
            # Answered at once, while the dialog is still to come and stays open.
            self.assertLess(time.monotonic() - started, 2.0, title)
            dialog = p.window(title)
            self.assertTrue(p.showing(dialog))
            self.press(p, close, dialog)
            wait_for(lambda: p.gone(dialog), title + " to close")

    def test_browse_is_pressed_through_the_bus_and_the_file_chosen_fills_the_field(self):
        p = self.start()
        sounds = os.path.join(p.home, "sounds")
        os.makedirs(sounds)
        bell = os.path.join(sounds, "bell.wav")
        with open(bell, "wb") as f:
            f.write(b"RIFF")
        p.do(p.find("menu item", "Options", p.find("menu bar", root=p.window(MAIN))), "Press")
        options = p.window("Quillane Options")
        browse = p.find("push button", "Browse...", options)
        self.assertTrue(p.showing(browse))
        for format in ("WAV", "Ogg", "FLAC", "MP3"):
            self.assertIn(format, browse.description)
        p.do(browse, "Press")
        chooser = p.window("Sound File")
        name = p.find("text", lambda n: n.startswith("File name"), chooser)
        name.queryEditableText().setTextContents(bell)
        self.press(p, "Open", chooser)
        wait_for(lambda: p.gone(chooser), "the file dialog to close")
        field = p.find("text", lambda n: n.startswith("Filename"), options)
        wait_for(lambda: field.queryText().getText(0, -1) == bell, "the field filled")
        self.press(p, "Cancel", options)
        wait_for(lambda: p.gone(options), "the options to close")

    def test_the_calendar_folder_is_chosen_through_the_bus_and_switched_off_by_keyboard(self):
        p = self.start(events=event_record(3, 20, 1960, "Ann", "Birthday", yearly=True))
        folder = os.path.join(p.home, "My Calendar, Zo\u00eb")
        os.makedirs(folder)
        main = p.window(MAIN)
        p.do(p.find("menu item", "Calendar Folder...", p.find("menu bar", root=main)), "Press")
        dialog = p.window("Calendar Folder")
        shown = p.find("text", "Folder", dialog)
        states = shown.getState()
        self.assertTrue(states.contains(p.pyatspi.STATE_FOCUSABLE))
        self.assertTrue(states.contains(p.pyatspi.STATE_READ_ONLY))
        self.assertEqual(shown.queryText().getText(0, -1), "None")
        none = p.find("push button", "None", dialog)
        self.assertFalse(none.getState().contains(p.pyatspi.STATE_SENSITIVE))
        self.assertEqual(p.find("push button", "Choose...", dialog).description,
                         "Chooses the calendar folder")
        self.press(p, "Choose...", dialog)
        chooser = p.window("Choose Calendar Folder")
        p.find("text", lambda n: n.startswith("Directory"), chooser).queryEditableText(
        ).setTextContents(folder)
        self.press(p, "Choose", chooser)
        wait_for(lambda: p.gone(chooser), "the folder dialog to close")
        wait_for(lambda: shown.queryText().getText(0, -1) == folder, "the folder shown")
        wait_for(lambda: none.getState().contains(p.pyatspi.STATE_SENSITIVE), "None offered")
        self.assertEqual(dialog.description, "Each event is kept there as an iCalendar file.")
        self.press(p, "Close", dialog)
        wait_for(lambda: p.gone(dialog), "the dialog to close")
        # Taken up: Ann's item is written there, and a phone's item reaches the list.
        wait_for(lambda: [n for n in os.listdir(folder) if n.endswith(".ics")], "Ann's item")
        today = datetime.date.today()
        with open(os.path.join(folder, ".phone-bob.tmp"), "w") as f:
            f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\n"
                    "UID:phone-bob\r\nDTSTAMP:20200101T000000Z\r\n"
                    "DTSTART;VALUE=DATE:1960%02d%02d\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Bob\r\n"
                    "END:VEVENT\r\nEND:VCALENDAR\r\n" % (today.month, min(today.day, 28)))
        os.rename(os.path.join(folder, ".phone-bob.tmp"), os.path.join(folder, "phone-bob.ics"))
        lst = p.find("list", "Date, Name, Age, Type, Days Left", main)
        p.find("list item", lambda n: "Bob" in n, lst, what="Bob's line")
        notice = p.find("alert", "Calendar Folder", p.app, what="the folder's notice")
        self.press(p, "OK", notice)
        wait_for(lambda: p.gone(notice), "the notice to close")

        # By keyboard: Alt+N switches off, Escape closes.
        p.do(p.find("menu item", "Calendar Folder...", p.find("menu bar", root=main)), "Press")
        dialog = p.window("Calendar Folder")
        self.session.activate("Calendar Folder")
        shown = p.find("text", "Folder", dialog)
        wait_for(lambda: p.focused(shown), "the folder to have the focus")
        self.session.key("n", ("Alt_L",))
        wait_for(lambda: shown.queryText().getText(0, -1) == "None", "switched off")
        self.session.key("Escape")
        wait_for(lambda: p.gone(dialog), "the dialog to close")
        with open(os.path.join(p.dir, "config", "quillane", "quillane.conf")) as f:
            conf = f.read()
        self.assertIn("[Calendar]\nFolder=\n", conf)

    def test_list_lines_are_read_as_their_columns(self):
        p = self.start()
        main = p.window(MAIN)
        lst = p.find("list", "Date, Name, Age, Type, Days Left", main)
        today = datetime.date.today()
        self.line(p, lst, today.strftime("%m/%d/%Y, ") + today.strftime("%A") + ", current date")
        for item in lst:
            self.assertNotIn("\t", item.name)
        self.press(p, "Holidays", main)
        setup = p.window("Quillane - Holiday Setup")
        lst = p.find("list", "Holiday Name, Days, Enabled", setup)
        self.line(p, lst, "Epiphany, 3 days, disabled")
        self.line(p, lst, "New Year's Day, 7 days, enabled")
        self.press(p, "Cancel", setup)

    def test_roles_names_and_what_is_showing(self):
        p = self.start(events=event_record(3, 20, 1960, "Ann", "Birthday", yearly=True))
        main = p.window(MAIN)
        self.assertEqual(main.getRoleName(), "frame")
        for role, name in (("label", "Current Date"), ("text", "Current Date"),
                           ("push button", "About"), ("label", "Setup")):
            self.assertFalse(p.showing(p.find(role, name, main)), name)
        self.assertTrue(p.showing(p.find("push button", "Events", main)))

        self.press(p, "Events", main)
        setup = p.window("Quillane - Event Setup")
        p.do(self.line(p, p.find("list", root=setup), "03/20/1960, Ann, Yearly, Birthday"), "Toggle")
        self.press(p, "Modify", setup)
        entry = p.window("Event Entry")
        combo = p.find("combo box", "Event", entry)
        self.assertTrue(p.showing(combo))
        self.press(p, "Cancel", entry)
        wait_for(lambda: p.gone(entry), "the entry to close")

        self.press(p, "Help", setup)
        help_window = p.find("frame", lambda title: title.startswith("Quillane Help - "), p.app,
                             what="the help window")
        self.assertTrue(p.showing(help_window))
        # The page is a document to read, and its links are links to follow.
        page = p.find("document frame", "Help topic", help_window)
        topic = help_window.name[len("Quillane Help - "):]
        self.assertTrue(page.queryText().getText(0, -1).startswith(topic + "\n"))
        link = p.find("link", lambda name: name != "", page, what="a link on the page")
        p.do(link, "Press")
        wait_for(lambda: help_window.name != "Quillane Help - " + topic, "the linked topic")
        self.assertTrue(page.queryText().getText(0, -1).startswith(
            help_window.name[len("Quillane Help - "):] + "\n"))

    def listen(self, p):
        log = EventLog(p)
        self.addCleanup(log.close)
        return log

    def test_a_list_taking_the_focus_is_read_by_its_current_line(self):
        p = self.start(events=coming_events())
        for moment, word, heard in moments(self.session, p):
            focus = last_focus(heard)
            self.assertIsNotNone(focus, moment)
            self.assertEqual(focus.role, "list item", "%s: %r" % (moment, heard))
            self.assertIn(word, focus.name, moment)
            self.assertTrue(p.focused(focus.source), moment)
            # The line is the list's current one, the one it shows selected.
            lst = focus.source.parent
            selected = lst.queryTable().getSelectedRows()
            self.assertEqual([lst[row].name for row in selected], [focus.name], moment)

    def test_a_button_chosen_by_its_mnemonic_is_read_once_in_its_new_state(self):
        p = self.start(events=coming_events())
        log = self.listen(p)

        def choose(letter, role, name):
            self.session.key(letter, ("Alt_L",))
            heard = log.take()
            said = [(h.kind, h.role, h.name, h.detail) for h in heard]
            checked = said.index(("object:state-changed:checked", role, name, 1))
            self.assertLess(checked, said.index(("focus:", role, name, 0)), said)
            self.assertEqual(last_focus(heard).name, name, said)
            # The list refilled behind the radio button is not read out again.
            self.assertFalse([h for h in heard if h.role in ("list", "list item") and
                              (h.kind == "focus:" or h.detail == 1)], said)

        self.session.activate(MAIN)
        log.take()
        choose("a", "radio button", "Show All")  # from the list
        choose("u", "radio button", "Show Upcoming")  # from Show All
        self.session.key("e", ("Alt_L",))
        p.window("Quillane - Event Setup")
        self.session.key("a", ("Alt_L",))
        p.window("Event Entry")
        log.take()
        choose("i", "check box", "Disabled")  # from Month

    def test_tab_enters_a_radio_group_at_its_checked_button(self):
        p = self.start(events=coming_events())
        log = self.listen(p)
        self.session.activate(MAIN)
        log.take()
        self.session.key("Tab", ("Shift_L",))  # back from the list into Show Upcoming, Show All
        self.assertEqual(last_focus(log.take()).name, "Show Upcoming")
        self.session.key("e", ("Alt_L",))
        p.window("Quillane - Event Setup")
        self.session.key("a", ("Alt_L",))
        entry = p.window("Event Entry")
        log.take()
        for _ in range(5):  # Month, Day, Year, Name, Event and then the recurrence
            self.session.key("Tab")
        focus = last_focus(log.take())
        self.assertEqual((focus.role, focus.name), ("radio button", "Yearly"))
        self.assertTrue(p.checked(p.find("radio button", "Yearly", entry)))

    def test_the_setup_is_read_with_its_total_and_without_an_empty_heading(self):
        p = self.start(events=coming_events())
        self.press(p, "Events", p.window(MAIN))
        setup = p.window("Quillane - Event Setup")
        self.assertEqual(setup.description, "Total Events : 3")
        label = p.find("label", "Total Events :", setup)
        relations = {r.getRelationType(): [r.getTarget(i).name for i in range(r.getNTargets())]
                     for r in label.getRelationSet()}
        self.assertEqual(relations, {p.pyatspi.RELATION_LABEL_FOR: ["3"]})
        # In date order the third heading is empty: not there to be read.
        self.assertEqual([n for n in p.all(setup) if n.getRoleName() == "label" and
                          not n.name and p.showing(n)], [])
        self.press(p, "Exit", setup)
        wait_for(lambda: p.gone(setup), "the setup to close")
        p.do(p.find("menu item", "Options", p.find("menu bar", root=p.window(MAIN))), "Press")
        options = p.window("Quillane Options")
        names = [n.name for n in p.all(options)]
        self.assertIn("Filename (.wav)", names)
        self.assertFalse([n for n in names if "  " in n], names)
        self.press(p, "Cancel", options)

    def test_only_what_has_the_focus_reports_it_in_message_boxes_and_menus(self):
        p = self.start(events=coming_events())
        log = self.listen(p)
        main = p.window(MAIN)
        self.session.activate(MAIN)

        def focused(root, roles):
            root.clear_cache()
            return [n.name for n in p.all(root) if n.getRoleName() in roles and p.focused(n)]

        bar = p.find("menu bar", root=main)
        items = ("menu item", "menu bar", "popup menu")
        def focus_on(test):
            return lambda events: last_focus(events) is not None and test(last_focus(events))

        # Each key once the one before has been answered, as a user hears each.
        self.session.key("F10")
        log.take(until=focus_on(lambda f: True))
        self.session.key("Down")
        heard = log.take(until=focus_on(lambda f: f.name == "Import Calendar..."))
        self.assertEqual(last_focus(heard).name, "Import Calendar...", heard)
        self.assertEqual(focused(bar, ("menu item",)), ["Import Calendar..."])
        self.session.key("Escape")
        log.take(until=focus_on(lambda f: True))
        self.session.key("Escape")
        heard = log.take(until=focus_on(lambda f: f.role == "list item"))
        self.assertEqual(last_focus(heard).role, "list item", heard)
        self.assertEqual(focused(bar, items), [])

        self.session.key("e", ("Alt_L",))
        p.window("Quillane - Event Setup")
        self.session.key("d", ("Alt_L",))
        box = p.find("alert", "Delete Event", p.app)
        for key in (None, "Tab"):
            if key:
                self.session.key(key)
            focus = last_focus(log.take(until=focus_on(lambda f: f.role == "push button")))
            self.assertEqual(focus.role, "push button")
            self.assertEqual(focused(box, ("push button", "panel", "filler", "label", "alert")),
                             [focus.name])
        self.session.key("Escape")


if __name__ == "__main__":
    PROGRAM, HOLIDAYS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + ["BusTest." + n for n in sys.argv[3:]], verbosity=2)
