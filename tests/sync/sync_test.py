"""The calendar folder against the real engines: Radicale on a free port of 127.0.0.1,
vdirsyncer with the README's configuration between the folder and it, and python3-caldav as
the phone.

Usage: sync_test.py README QUILLANE_LIST HOLIDAYS_DAT [TEST_NAME ...]
Runs with Debian's python3 (/usr/bin/python3).
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engines import (Phone, Radicale, Sandbox, Vdirsyncer, changes, folder_files,  # noqa: E402
                     ical_event)

README = QUILLANE_LIST = HOLIDAYS = None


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


class EngineTest(unittest.TestCase):
    def test_the_readme_configuration_carries_items_both_ways_and_keeps_still(self):
        e = Engines(self)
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

        etags = e.phone.etags()
        files = folder_files(e.folder)
        out = e.sync.sync()
        self.assertEqual(changes(out), [], out)
        self.assertEqual(e.phone.etags(), etags)
        self.assertEqual(folder_files(e.folder), files)


if __name__ == "__main__":
    README, QUILLANE_LIST, HOLIDAYS = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
