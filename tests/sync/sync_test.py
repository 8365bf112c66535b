"""The calendar folder against the real engines: Radicale on a free port of 127.0.0.1,
vdirsyncer with the README's configuration between the folder and it, and python3-caldav as
the phone.

Usage: sync_test.py README QUILLANE_LIST QUILLANE HOLIDAYS_DAT [TEST_NAME ...]
Runs with Debian's python3 (/usr/bin/python3); WindowTest under dbus-run-session (it starts
the window on a display and an accessibility bus of its own, as the bus tests do).
"""

import datetime
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engines import (Phone, Radicale, Sandbox, Vdirsyncer, changes, folder_files,  # noqa: E402
                     ical_event)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))
from bus_support import Program, Session, event_record, wait_for  # noqa: E402

README = QUILLANE_LIST = QUILLANE = HOLIDAYS = None
MAIN = "Quillane - Main Window"
SETUP = "Quillane - Event Setup"
TODAY = "2027-03-01"  # quillane-list's today; the window's is the real one
LATER = "2028-04-02"  # a later day, on which no item of the folder may change


class Engines:
    """A sandbox, a server with the phone's calendar on it, and vdirsyncer discovered."""

    def __init__(self, test):
        started = time.monotonic()
        self.sandbox = Sandbox()
        test.addCleanup(self.sandbox.close)
        self.server = Radicale(self.sandbox.path("radicale"))
        test.addCleanup(self.server.stop)
        self.phone = Phone(self.server)
        self.sync = Vdirsyncer(self.sandbox, README, self.phone.url, self.server.password)
        self.folder = self.sync.folder
        self.sync.discover()
        self.setup_seconds = time.monotonic() - started


RECORD = struct.Struct("<HHHh21s15sHHHHH56sh")


def event_names(data):
    """The names of the events of an events.dat, in file order."""
    if len(data) % RECORD.size:
        raise AssertionError("events.dat of %d bytes" % len(data))
    return [RECORD.unpack_from(data, i)[4].partition(b"\0")[0].decode("cp1252")
            for i in range(0, len(data), RECORD.size)]


class Data:
    """The program's data directory in the sandbox (events.dat, holidays.dat, quillane.conf
    naming the calendar folder, the UID map in XDG_STATE_HOME), driven with quillane-list."""

    def __init__(self, engines, events=b""):
        self.engines = engines
        self.dir = engines.sandbox.dir
        shutil.copy(HOLIDAYS, os.path.join(self.dir, "holidays.dat"))
        with open(os.path.join(self.dir, "events.dat"), "wb") as f:
            f.write(events)
        os.makedirs(os.path.join(engines.sandbox.config, "quillane"), exist_ok=True)
        # Desktop notifications off, as in the window tests.
        with open(os.path.join(engines.sandbox.config, "quillane", "quillane.conf"), "w") as f:
            f.write("[Notifications]\nNotifyWhenDue=false\n\n[Calendar]\nFolder=%s\n"
                    % engines.folder)

    def run(self, *args):
        done = subprocess.run([QUILLANE_LIST, *args], cwd=self.dir, env=self.engines.sandbox.env,
                              capture_output=True, text=True, timeout=60, check=False)
        if done.returncode != 0:
            raise AssertionError("quillane-list %s failed (%d): %s%s" % (
                " ".join(args), done.returncode, done.stdout, done.stderr))
        return done.stdout

    def sync_folder(self, date=TODAY):
        return self.run("--sync-folder", "--folder", self.engines.folder, "--date", date)

    def lines(self, date=TODAY):
        """The list of every item (Show All) as its tab-separated fields, spaces stripped."""
        return [[f.strip() for f in line.split("\t")]
                for line in self.run("--all", "--date", date).splitlines()]

    def lines_named(self, name, date=TODAY):
        return [line for line in self.lines(date) if len(line) > 2 and line[2] == name]

    def events(self):
        with open(os.path.join(self.dir, "events.dat"), "rb") as f:
            return event_names(f.read())


def folder_state(folder):
    """{file name: (bytes, inode, modification time)}: a file written again, even with the
    same bytes, is a change that a sync program sees."""
    state = {}
    for name, data in folder_files(folder).items():
        st = os.stat(os.path.join(folder, name))
        state[name] = (data, st.st_ino, st.st_mtime_ns)
    return state


class SyncTestCase(unittest.TestCase):
    def setUp(self):
        self.timings = []
        self.started = time.monotonic()

    def tearDown(self):
        self.timings.append(("in all", time.monotonic() - self.started))
        sys.stderr.write("  " + ", ".join("%s %.2f s" % t for t in self.timings) + "\n")

    def engines(self):
        e = Engines(self)
        self.timings.append(("engines' set-up", e.setup_seconds))
        return e

    def uid_named(self, e, name):
        """The UID of the one event on the server named name."""
        uids = [u for u, c in e.phone.events().items() if str(c["SUMMARY"]) == name]
        self.assertEqual(len(uids), 1, "%r on the server: %s" % (name, uids))
        return uids[0]

    def names_on_server(self, e):
        return sorted(str(c["SUMMARY"]) for c in e.phone.events().values())

    def assert_at_rest(self, e, step=None):
        """With nothing changed anywhere: the program's own step (step, e.g. quillane-list's on
        a later day) writes no file, and a sync moves nothing either way and leaves the
        server's ETags as they were."""
        folder, etags = folder_state(e.folder), e.phone.etags()
        self.assertEqual(len(etags), len(e.phone.events()), etags)
        if step:
            step()
            self.assertEqual(folder_state(e.folder), folder, "the program's step wrote files")
        out = e.sync.sync()
        self.assertEqual(changes(out), [], out)
        self.assertEqual(e.phone.etags(), etags)
        self.assertEqual(folder_state(e.folder), folder)


class EngineTest(SyncTestCase):
    def test_the_readme_configuration_carries_items_both_ways_and_keeps_still(self):
        e = self.engines()
        item = ical_event("folder-1", "Placed by hand", "19800315", "FREQ=YEARLY")
        with open(os.path.join(e.folder, "folder-1.ics"), "w", newline="") as f:
            f.write(item)
        e.phone.add(ical_event("phone-1@example.org", "From the phone", "19900412",
                               "FREQ=YEARLY"))
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), 2, out)
        self.assertEqual({u: str(c["SUMMARY"]) for u, c in e.phone.events().items()},
                         {"folder-1": "Placed by hand", "phone-1@example.org": "From the phone"})
        files = folder_files(e.folder)
        self.assertEqual(len(files), 2, files.keys())
        self.assertIn(b"UID:phone-1@example.org", b"".join(files.values()))

        e.phone.rename("folder-1", "Renamed")
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), 1, out)
        self.assertIn(b"SUMMARY:Renamed", folder_files(e.folder)["folder-1.ics"])
        self.assert_at_rest(e)


class ListTest(SyncTestCase):
    """The program is quillane-list: --sync-folder after each sync, its list to read."""

    def start(self, *records):
        e = self.engines()
        data = Data(e, b"".join(records))
        data.sync_folder()
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), len(records), out)  # each event up once
        return e, data

    def test_a_birthday_added_on_the_phone_is_listed_after_a_sync(self):
        e, data = self.start(event_record(3, 20, 1960, "Ann", "Birthday", yearly=True))
        # A UID vdirsyncer cannot use as a file name: the folder gets a name of its own for it.
        uid = "6f1e2c0a-5b7d-4e43-9a1c-2d8f0b9e7a55@phone.example"
        e.phone.add(ical_event(uid, "Maria", "19900312", "FREQ=YEARLY"))
        # Beside it an event the program cannot hold: it stays on the phone as it is.
        e.phone.add(ical_event("gym-1", "Gym", "20270104", "FREQ=WEEKLY"))
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), 2, out)
        gym = e.phone.etags()
        told = data.sync_folder()
        self.assertEqual(sorted(data.events()), ["Ann", "Maria"])
        self.assertEqual([line[0] for line in data.lines_named("Maria")], ["03/12/1990"])
        self.assertIn("Gym", told)
        self.assert_at_rest(e, lambda: self.assertNotIn("Gym", data.sync_folder(LATER)))
        self.assertEqual(self.names_on_server(e), ["Ann", "Gym", "Maria"])
        self.assertEqual(self.uid_named(e, "Maria"), uid)
        self.assertEqual({h: t for h, t in e.phone.etags().items() if h in gym}, gym)

    def test_a_rename_and_a_deletion_on_the_phone_reach_the_list(self):
        e, data = self.start(event_record(3, 20, 1960, "Ann", "Birthday", yearly=True),
                             event_record(5, 2, 1970, "Bob", "Anniversary", yearly=True),
                             event_record(7, 4, 1980, "Cy", "Birthday", yearly=True))
        uid = self.uid_named(e, "Ann")
        e.phone.rename(uid, "Annabel")
        e.phone.event(self.uid_named(e, "Bob")).delete()
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), 2, out)
        data.sync_folder()
        self.assertEqual(sorted(data.events()), ["Annabel", "Cy"])
        self.assertEqual([line[0] for line in data.lines_named("Annabel")], ["03/20/1960"])
        self.assert_at_rest(e, lambda: data.sync_folder(LATER))
        self.assertEqual(self.uid_named(e, "Annabel"), uid)
        self.assertEqual(self.names_on_server(e), ["Annabel", "Cy"])

    def test_an_event_changed_and_one_deleted_in_the_program_reach_the_phone(self):
        e, data = self.start(event_record(3, 20, 1960, "Ann", "Birthday", yearly=True),
                             event_record(5, 2, 1970, "Bob", "Anniversary", yearly=True),
                             event_record(1, 15, 2027, "Rent", "Bill", monthly=True))
        ann, bob = self.uid_named(e, "Ann"), self.uid_named(e, "Bob")
        # Ann changed by an import of her own UID (an update, never a copy), with new notice
        # days; Bob deleted on another computer that shares the data folder.
        changed = os.path.join(e.sandbox.dir, "ann.ics")
        with open(changed, "w", newline="") as f:
            f.write(ical_event(ann, "Annie", "19600320", "FREQ=YEARLY", (
                "CATEGORIES:Birthday", "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-P3D",
                "DESCRIPTION:Annie", "END:VALARM")))
        data.run("--import", changed, "--write", "--date", TODAY)
        with open(os.path.join(data.dir, "events.dat"), "rb") as f:
            records = f.read()
        kept = b"".join(records[i:i + RECORD.size] for i in range(0, len(records), RECORD.size)
                        if event_names(records[i:i + RECORD.size]) != ["Bob"])
        with open(os.path.join(data.dir, "events.dat"), "wb") as f:
            f.write(kept)
        data.sync_folder()
        self.assertEqual(sorted(data.events()), ["Annie", "Rent"])
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), 2, out)
        on_server = e.phone.events()
        self.assertEqual(sorted(on_server), sorted([ann, self.uid_named(e, "Rent")]))
        self.assertEqual(str(on_server[ann]["SUMMARY"]), "Annie")
        # The first alarm on the new notice days' day (at whatever time of it).
        first = min(a.decoded("TRIGGER") for a in on_server[ann].walk("VALARM"))
        self.assertTrue(-datetime.timedelta(days=3) <= first < -datetime.timedelta(days=2),
                        first)
        self.assertNotIn(bob, on_server)
        self.assert_at_rest(e, lambda: data.sync_folder(LATER))

    def test_a_name_changed_on_both_sides_between_syncs_ends_as_the_phones(self):
        # The README's conflict_resolution: the server's version wins, and the program takes
        # it as a change of the folder; one event either side, no copy.
        e, data = self.start(event_record(3, 20, 1960, "Ann", "Birthday", yearly=True))
        uid = self.uid_named(e, "Ann")
        e.phone.rename(uid, "Annabel")
        changed = os.path.join(e.sandbox.dir, "ann.ics")
        with open(changed, "w", newline="") as f:
            f.write(ical_event(uid, "Annie", "19600320", "FREQ=YEARLY"))
        data.run("--import", changed, "--write", "--date", TODAY)
        self.assertEqual(data.events(), ["Annie"])
        e.sync.sync()
        data.sync_folder()
        self.assertEqual(data.events(), ["Annabel"])
        self.assertEqual(self.names_on_server(e), ["Annabel"])
        self.assertEqual(self.uid_named(e, "Annabel"), uid)
        self.assert_at_rest(e, lambda: data.sync_folder(LATER))


class WindowTest(SyncTestCase):
    """The program is the window, seen and driven through the accessibility bus; its list is
    the reminder list of the real today, so the events fall due in the next days."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def start(self, *records):
        e = self.engines()
        data = Data(e, b"".join(records))
        started = time.monotonic()
        p = Program(self.session, QUILLANE, data_dir=data.dir)
        self.addCleanup(p.stop)  # the data directory is the sandbox's
        main = p.window(MAIN)
        # The window fills the folder as it starts.
        wait_for(lambda: len(folder_files(e.folder)) == len(records), "the folder filled")
        self.timings.append(("window start", time.monotonic() - started))
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), len(records), out)
        return e, data, p, main

    def main_lines(self, p, main):
        lst = p.find("list", "Date, Name, Age, Type, Days Left", main)
        lst.clear_cache()
        return [item.name for item in lst]

    def wait_for_list(self, p, main, condition, what):
        """Waits (a few seconds at most) until the main list's lines satisfy condition; how
        long it took from now, and the lines."""
        started = time.monotonic()
        lines = wait_for(lambda: (lambda lines: condition(lines) and lines)(
            self.main_lines(p, main)), what)
        self.timings.append((what, time.monotonic() - started))
        return lines

    def test_a_birthday_added_on_the_phone_shows_in_the_window_after_a_sync(self):
        e, data, p, main = self.start(birthday(3, "Ann", 1960))
        uid = "0d5c3a7e-91b2-4f61-8c0e-5e2f9a7b1d34@phone.example"
        day = soon(5)
        e.phone.add(ical_event(uid, "Maria", "1988%02d%02d" % (day.month, day.day),
                               "FREQ=YEARLY"))
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), 1, out)
        lines = self.wait_for_list(p, main, lambda lines: named(lines, "Maria"),
                                   "the phone's birthday in the window")
        self.assertEqual(len(named(lines, "Maria")), 1, lines)
        self.assertTrue(named(lines, "Maria")[0].startswith(day.strftime("%m/%d/1988, ")), lines)
        self.assertEqual(sorted(data.events()), ["Ann", "Maria"])
        self.assert_at_rest(e)
        self.assertEqual(self.uid_named(e, "Maria"), uid)

    def test_a_rename_on_the_phone_shows_in_the_window_without_a_copy(self):
        e, data, p, main = self.start(birthday(3, "Ann", 1960), birthday(6, "Bob", 1968))
        uid = self.uid_named(e, "Ann")
        e.phone.rename(uid, "Annabel")
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), 1, out)
        lines = self.wait_for_list(p, main, lambda lines: named(lines, "Annabel"),
                                   "the phone's new name in the window")
        self.assertEqual(named(lines, "Ann"), [], lines)
        self.assertEqual(len(named(lines, "Annabel")), 1, lines)
        self.assertEqual(sorted(data.events()), ["Annabel", "Bob"])
        self.assert_at_rest(e)
        self.assertEqual(self.uid_named(e, "Annabel"), uid)
        self.assertEqual(self.names_on_server(e), ["Annabel", "Bob"])

    def test_a_modify_and_a_delete_in_the_window_reach_the_phone(self):
        ann_day, bob_day = soon(3), soon(6)
        e, data, p, main = self.start(birthday(3, "Ann", 1960), birthday(6, "Bob", 1968),
                                      birthday(9, "Cy", 1980))
        ann, bob = self.uid_named(e, "Ann"), self.uid_named(e, "Bob")
        before = folder_state(e.folder)
        p.do(p.find("push button", "Events", main), "Press")
        setup = p.window(SETUP)
        lst = p.find("list", "Date, Name, Notify, Old?, Event", setup)
        p.do(p.find("list item", ann_day.strftime("%m/%d/1960, Ann, Yearly, Birthday"),
                    lst), "Toggle")
        p.do(p.find("push button", "Modify", setup), "Press")
        entry = p.window("Event Entry")
        p.find("text", "Name", entry).queryEditableText().setTextContents("Annie")
        p.do(p.find("push button", "OK", entry), "Press")
        wait_for(lambda: p.gone(entry), "the entry to close")
        p.do(p.find("list item", bob_day.strftime("%m/%d/1968, Bob, Yearly, Birthday"),
                    lst), "Toggle")
        p.do(p.find("push button", "Delete", setup), "Press")
        p.do(p.find("push button", "Yes", p.app, what="the Delete Event box"), "Press")
        p.do(p.find("push button", "Exit", setup), "Press")
        wait_for(lambda: p.gone(setup), "the event setup to close")
        wait_for(lambda: sorted(data.events()) == ["Annie", "Cy"], "the events saved")
        # Ann's file rewritten in place, Bob's removed, Cy's untouched.
        after = wait_for(lambda: (lambda s: len(s) == 2 and s)(folder_state(e.folder)),
                         "the folder written")
        self.assertLessEqual(set(after), set(before))
        cy = [n for n in after if b"SUMMARY:Cy" in after[n][0]]
        self.assertEqual(len(cy), 1, after.keys())
        self.assertEqual(after[cy[0]], before[cy[0]])
        out = e.sync.sync()
        self.assertEqual(len(changes(out)), 2, out)
        on_server = e.phone.events()
        self.assertEqual(str(on_server[ann]["SUMMARY"]), "Annie")
        self.assertNotIn(bob, on_server)
        self.assertEqual(self.names_on_server(e), ["Annie", "Cy"])
        self.assert_at_rest(e, lambda: data.sync_folder(LATER))


def soon(days):
    return datetime.date.today() + datetime.timedelta(days=days)


def birthday(days, name, year):
    """A yearly birthday days from the real today, in year (a leap year, for a 29 February),
    with 14 notice days."""
    day = soon(days)
    return event_record(day.month, day.day, year, name, "Birthday", notify_days=14, yearly=True)


def named(lines, name):
    """The main list's lines of the event name ("03/20/1960, Monday, Anna, age 35, ...")."""
    return [line for line in lines if line.split(", ")[2:3] == [name]]


if __name__ == "__main__":
    README, QUILLANE_LIST, QUILLANE, HOLIDAYS = (os.path.abspath(a) for a in sys.argv[1:5])
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
