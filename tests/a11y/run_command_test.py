"""The README's run command, scripts/run.sh, in a clean clone of the repository for a user
with an empty home: it builds what the program uses and starts it, and the Help button,
pressed through the accessibility bus, shows the reminder window's topic.

Usage: run_command_test.py REPOSITORY

It runs itself again under dbus-run-session, with a runtime folder of its own: the
accessibility bus, which the session bus starts, puts its socket there, where no other
session's bus can take its place during the minutes of the build (without one it would use
~/.cache/at-spi/bus, which every session of the user shares).

The clone is of the repository's committed HEAD (changes not committed are not in it); it
builds in a build folder of its own, and goes when the test ends. Prints how long the run
command took until the program was on the bus (its build, mostly).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_support import BusError, Program, Session, wait_for  # noqa: E402

MAIN = "Quillane - Main Window"
# The build on a 2-core machine takes a few minutes; still bounded.
BUILD_SECONDS = 15 * 60


def topic_heading(help_file, key):
    """The heading of the topic `key` of a help file, as the help window's title shows it."""
    with open(help_file, encoding="utf-8") as f:
        text = f.read()
    topic = re.search(r"^\s*<!--\s*topic\s+" + re.escape(key) + r"\s*-->\s*$(.*?)(^\s*<!--\s*topic\s|\Z)",
                      text, re.M | re.S)
    if not topic:
        raise BusError("the help file has no topic " + key)
    heading = re.search(r"^# (.*)$", topic.group(1), re.M)
    return heading.group(1).strip()


class RunCommand(Program):
    """The program as scripts/run.sh starts it: run.sh, the launcher and the program are one
    process, each handing over to the next with exec."""

    def __init__(self, session, run_sh, env, log):
        self.session = session
        self.pyatspi = session.pyatspi
        self.owns_dir = False
        self.dir = None
        self.process = subprocess.Popen([run_sh], cwd=os.path.dirname(log.name), env=env,
                                        stdin=subprocess.DEVNULL, stdout=log,
                                        stderr=subprocess.STDOUT)
        session.processes.append(self.process)
        self.app = wait_for(self._find_app, "the program of scripts/run.sh on the bus",
                            BUILD_SECONDS)


def main(repository):
    repository = os.path.abspath(repository)
    work = tempfile.mkdtemp(prefix="quillane-run-command-")
    session = None
    log = None
    try:
        clone = os.path.join(work, "clone")
        subprocess.run(["git", "clone", "--quiet", repository, clone], check=True)
        head = subprocess.run(["git", "-C", clone, "rev-parse", "--short", "HEAD"], check=True,
                              capture_output=True, text=True).stdout.strip()
        changed = subprocess.run(["git", "-C", repository, "status", "--porcelain",
                                  "--untracked-files=no"], capture_output=True,
                                 text=True).stdout.strip()
        print("testing the committed %s%s" % (head, " (the changes not committed are not in it)"
                                               if changed else ""))

        # An empty home and empty XDG folders: nothing of the developer's is read or written.
        home = os.path.join(work, "home")
        xdg = {name: os.path.join(work, "xdg", name.lower())
               for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                            "XDG_CACHE_HOME")}
        runtime = os.path.join(work, "run")
        for folder in [home, runtime] + list(xdg.values()):
            os.makedirs(folder, 0o700)
        # The X server and the accessibility bus of the test, and nothing else of its
        # environment but the search path.
        session = Session()
        env = dict(xdg, HOME=home, XDG_RUNTIME_DIR=runtime,
                   PATH=os.environ.get("PATH", "/usr/bin:/bin"), DISPLAY=os.environ["DISPLAY"],
                   DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"],
                   QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   SDL_AUDIODRIVER="dummy", LANG="C.UTF-8")
        log = open(os.path.join(work, "run.log"), "w")
        started = time.monotonic()
        p = RunCommand(session, os.path.join(clone, "scripts", "run.sh"), env, log)
        seconds = time.monotonic() - started
        print("scripts/run.sh built the program in a clean clone and started it in %.0f s"
              % seconds)

        main_window = p.window(MAIN)
        p.do(p.find("push button", "Help", main_window), "Press")
        help_window = p.find("frame", lambda title: title.startswith("Quillane Help - "), p.app,
                             what="the help window")
        expected = "Quillane Help - " + topic_heading(
            os.path.join(clone, "resources", "quillane.hlp"), "2")
        try:
            wait_for(lambda: help_window.name == expected, "the topic")
        except BusError:
            raise BusError("the help window shows %r, not %r" % (help_window.name, expected))
        page = p.find("document frame", "Help topic", help_window)
        text = page.queryText().getText(0, -1)
        if not text.startswith(expected[len("Quillane Help - "):] + "\n"):
            raise BusError("the help page shows %r" % text[:80])
        print("Help in the program of the run command shows %r" % expected)

        # And the rest of what the program uses, beside it.
        build = os.path.join(clone, "build")
        for name in ("quillane", "quillane-list", "quillane-player", "holidays.dat",
                     "quillane.hlp"):
            if not os.path.isfile(os.path.join(build, name)):
                raise BusError("scripts/run.sh did not build " + name)
        data = os.path.join(xdg["XDG_DATA_HOME"], "quillane")
        if not os.path.isfile(os.path.join(data, "holidays.dat")):
            raise BusError("no data directory made in " + data)
        p.stop()
        return 0
    except (BusError, subprocess.CalledProcessError, OSError) as e:
        print("FAIL: %s" % e, file=sys.stderr)
        if log:
            log.flush()
            with open(log.name) as f:
                tail = f.readlines()[-40:]
            print("scripts/run.sh said, at the end:\n" + "".join(tail), file=sys.stderr)
        return 1
    finally:
        if session:
            session.close()
        if log:
            log.close()
        shutil.rmtree(work, ignore_errors=True)


def on_a_bus_of_its_own(repository):
    runtime = tempfile.mkdtemp(prefix="quillane-run-command-bus-")
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, QUILLANE_RUN_COMMAND_BUS="1")
        run = subprocess.Popen(["dbus-run-session", "--", sys.executable,
                                os.path.abspath(__file__), repository], env=env,
                               start_new_session=True)
        # Ended from outside (a time-out), it ends the run with all it started (the test
        # stops its program and X server and removes its folders).
        signal.signal(signal.SIGTERM, lambda *_: os.killpg(run.pid, signal.SIGTERM))
        return run.wait()
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    repository = sys.argv[1] if len(sys.argv) > 1 else "."
    if os.environ.get("QUILLANE_RUN_COMMAND_BUS") != "1":
        sys.exit(on_a_bus_of_its_own(repository))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main(repository))
