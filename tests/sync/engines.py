"""The real engines of a calendar sync, each in a scratch folder: a Radicale server on a free
port of 127.0.0.1, vdirsyncer with the README's configuration, and python3-caldav as a phone.

Runs with Debian's python3 (/usr/bin/python3), which has the radicale, vdirsyncer and caldav
packages. A missing engine, a server that does not start or a sync that fails is an error,
never a skip.
"""

import ctypes
import os
import re
import secrets
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

START_SECONDS = 15.0
USER = "alice"  # the README's user: its password command names it


class EngineError(Exception):
    pass


def _die_with_parent():
    """In a child before exec: ends it when the test process goes, however it goes (a ctest
    timeout kills the test, never the server it started)."""
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Sandbox:
    """A scratch folder with a home and every XDG folder in it, and the environment naming
    them: no engine and no program run here sees the developer's files. Laid out as the bus
    tests' program directory (tests/a11y/bus_support.py), so that the window started on it
    shares them: the data files in the folder itself, XDG_CONFIG_HOME in config/,
    XDG_STATE_HOME in state/, HOME in home/."""

    def __init__(self, prefix="quillane-sync-"):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.home = os.path.join(self.dir, "home")
        self.config = os.path.join(self.dir, "config")
        self.state = os.path.join(self.dir, "state")
        self.data = os.path.join(self.dir, "data")
        self.cache = os.path.join(self.dir, "cache")
        self.runtime = os.path.join(self.dir, "run")
        self.bin = os.path.join(self.dir, "bin")
        for d in (self.home, self.config, self.state, self.data, self.cache, self.bin):
            os.makedirs(d)
        os.makedirs(self.runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("XDG_") and k != "VDIRSYNCER_CONFIG"}
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_STATE_HOME=self.state,
                        XDG_DATA_HOME=self.data, XDG_CACHE_HOME=self.cache,
                        XDG_RUNTIME_DIR=self.runtime, PATH=self.bin + os.pathsep +
                        os.environ.get("PATH", "/usr/bin:/bin"), LC_ALL="C.UTF-8")

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def close(self):
        subprocess.run(["rm", "-rf", "--", self.dir], check=False)


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Radicale:
    """A Radicale server with its configuration, users and storage in root; one user, USER,
    with a random password (htpasswd, plain)."""

    def __init__(self, root):
        self.root = root
        os.makedirs(root)
        self.password = secrets.token_urlsafe(12)
        with open(os.path.join(root, "users"), "w") as f:
            f.write("%s:%s\n" % (USER, self.password))
        self.process = None
        # The port is free when asked for, and may be taken before the server binds it:
        # then the server ends at once, and another port is tried.
        for _ in range(5):
            self.port = _free_port()
            if self._start():
                return
        raise EngineError("Radicale did not start: " + self.log())

    def _start(self):
        conf = os.path.join(self.root, "radicale.conf")
        with open(conf, "w") as f:
            f.write("[server]\nhosts = 127.0.0.1:%d\n"
                    "[auth]\ntype = htpasswd\nhtpasswd_filename = %s\n"
                    "htpasswd_encryption = plain\n"
                    "[storage]\nfilesystem_folder = %s\n"
                    "[web]\ntype = none\n"
                    "[logging]\nlevel = info\n"
                    % (self.port, os.path.join(self.root, "users"),
                       os.path.join(self.root, "collections")))
        self.log_path = os.path.join(self.root, "radicale.log")
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(
                [sys.executable, "-m", "radicale", "--config", conf], stdout=log,
                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            try:
                urllib.request.urlopen(self.url(), timeout=1).close()
                return True
            except urllib.error.HTTPError:
                return True  # it answers (the root wants a login)
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise EngineError("Radicale did not answer within %d s: %s" % (START_SECONDS, self.log()))

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def ical_event(uid, summary, dtstart, rrule=None, extra=()):
    """One VEVENT in its own VCALENDAR, as a phone writes it: an all-day date (YYYYMMDD)."""
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Sync test phone//EN", "BEGIN:VEVENT",
             "UID:" + uid, "DTSTAMP:20270101T120000Z", "DTSTART;VALUE=DATE:" + dtstart]
    if rrule:
        lines.append("RRULE:" + rrule)
    lines += ["SUMMARY:" + summary, *extra, "END:VEVENT", "END:VCALENDAR"]
    return "\r\n".join(lines) + "\r\n"


class Phone:
    """A phone's calendar app on the server, through python3-caldav."""

    def __init__(self, server, calendar_id="reminders", name="Reminders"):
        import caldav
        self.client = caldav.DAVClient(server.url(), username=USER, password=server.password)
        principal = self.client.principal()
        self.calendar = principal.make_calendar(name=name, cal_id=calendar_id)
        self.url = str(self.calendar.url)

    def add(self, text):
        return self.calendar.save_event(text)

    def event(self, uid):
        """The server's event of that UID (caldav.NotFoundError if there is none)."""
        return self.calendar.event_by_uid(uid)

    def summary(self, uid):
        return str(self.event(uid).icalendar_component["SUMMARY"])

    def rename(self, uid, name):
        """Changes the event's name in place: the same UID and resource, as a phone edits."""
        event = self.event(uid)
        event.icalendar_component["SUMMARY"] = name
        event.save()
        return event

    def events(self):
        """{UID: the VEVENT} of every event on the server."""
        found = {}
        for event in self.calendar.events():
            component = event.icalendar_component
            uid = str(component["UID"])
            if uid in found:
                raise EngineError("two events on the server with UID " + uid)
            found[uid] = component
        return found

    def etags(self):
        """{href: ETag} of every resource of the calendar, read with a PROPFIND."""
        body = ('<?xml version="1.0" encoding="utf-8"?><propfind xmlns="DAV:"><prop><getetag/>'
                '</prop></propfind>')
        response = self.client.propfind(self.url, body, depth=1)
        tree = ET.fromstring(response.raw)
        found = {}
        for r in tree.iter("{DAV:}response"):
            href = r.findtext("{DAV:}href")
            etag = r.findtext(".//{DAV:}getetag")
            if href and etag and href.endswith(".ics"):
                found[href] = etag
        return found


def readme_config(readme):
    """The vdirsyncer configuration of the README's calendar folder section: the first ini
    block after its heading."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.partition("\n## The calendar folder\n")[2]
    if not section:
        raise EngineError("the README has no section \"The calendar folder\"")
    match = re.search(r"^```ini\n(.*?)^```", section, re.S | re.M)
    if not match:
        raise EngineError("the README's calendar folder section has no ini block")
    return match.group(1)


def config_value(config, section, key):
    """A key's value (the text after "=") in a section of a vdirsyncer configuration."""
    current = None
    for line in config.splitlines():
        header = re.match(r"\s*\[(.*)\]\s*$", line)
        if header:
            current = header.group(1)
        elif current == section:
            pair = re.match(r"\s*([\w.]+)\s*=\s*(.*?)\s*$", line)
            if pair and pair.group(1) == key:
                return pair.group(2)
    raise EngineError("no %s in [%s] of the README's configuration" % (key, section))


def set_config_value(config, section, key, value):
    """The configuration with one key of one section set to value (a TOML-ish literal)."""
    config_value(config, section, key)  # there, or the README's shape has changed
    out, current = [], None
    for line in config.splitlines():
        header = re.match(r"\s*\[(.*)\]\s*$", line)
        if header:
            current = header.group(1)
        elif current == section:
            pair = re.match(r"(\s*)([\w.]+)(\s*=\s*)", line)
            if pair and pair.group(2) == key:
                line = pair.group(1) + key + pair.group(3) + value
        out.append(line)
    return "\n".join(out) + "\n"


def unquote(value):
    if len(value) < 2 or value[0] != '"' or value[-1] != '"':
        raise EngineError("not a quoted string: " + value)
    return value[1:-1]


class Vdirsyncer:
    """vdirsyncer with the README's configuration, changed only where a test machine differs:
    the server's URL. The folder and the status are where the README puts them, in the
    sandbox's home; the password comes from the README's command, answered here by a
    secret-tool of the sandbox's own."""

    PAIR = "quillane"
    FOLDER = "quillane_folder"
    SERVER = "quillane_server"

    def __init__(self, sandbox, readme, url, password):
        self.sandbox = sandbox
        config = readme_config(readme)
        self.config_text = set_config_value(config, "storage " + self.SERVER, "url",
                                            '"%s"' % url)
        path = unquote(config_value(config, "storage " + self.FOLDER, "path"))
        if not path.startswith("~/"):
            raise EngineError("the README's folder is not in the home: " + path)
        self.folder = os.path.normpath(os.path.join(sandbox.home, path[2:]))
        fetch = config_value(config, "storage " + self.SERVER, "password.fetch")
        command = re.findall(r'"([^"]*)"', fetch)
        if command[:2] != ["command", "secret-tool"]:
            raise EngineError("the README's password is not fetched with secret-tool: " + fetch)
        # Answers the README's very lookup, and nothing else.
        tool = os.path.join(sandbox.bin, "secret-tool")
        with open(tool, "w") as f:
            f.write("#!/bin/sh\n[ \"$*\" = %s ] || { echo \"unexpected: $*\" >&2; exit 1; }\n"
                    "printf '%%s\\n' %s\n" % (_sh_quote(" ".join(command[2:])),
                                             _sh_quote(password)))
        os.chmod(tool, 0o755)
        self.path = os.path.join(sandbox.config, "vdirsyncer", "config")
        os.makedirs(os.path.dirname(self.path))
        with open(self.path, "w") as f:
            f.write(self.config_text)
        os.makedirs(self.folder, exist_ok=True)

    def run(self, *args):
        """vdirsyncer -c CONFIG args, with nothing to answer on its input; its output (the
        info lines name what it copied or deleted)."""
        done = subprocess.run(["vdirsyncer", "-c", self.path, *args], env=self.sandbox.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60, check=False)
        output = done.stdout + done.stderr
        if done.returncode != 0:
            raise EngineError("vdirsyncer %s failed (%d):\n%s" % (" ".join(args),
                                                                  done.returncode, output))
        return output

    def discover(self):
        return self.run("discover", self.PAIR)

    def sync(self):
        return self.run("sync", self.PAIR)


def changes(output):
    """The lines of a vdirsyncer sync that say it changed something on either side."""
    return [line for line in output.splitlines()
            if re.match(r"\s*(Copying|Deleting)\b", line)]


def _sh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def folder_files(folder):
    """{file name: bytes} of the folder's calendar items."""
    found = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".ics"):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
    return found
