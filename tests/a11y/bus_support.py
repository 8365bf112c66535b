"""The program on a display and an accessibility bus of its own, driven through the bus.

Run under dbus-run-session (a private session bus): starts Xvfb on a free display and the
accessibility bus on the session bus, then the program in a scratch data directory with Qt's
accessibility always on. A missing display, bus or program is an error, never a skip.
"""

import ctypes
import os
import shutil
import struct
import subprocess
import tempfile
import time

# Long enough for a loaded 2-core machine; a passing test waits for what it is about, never
# this long.
POLL_SECONDS = 20.0


class BusError(Exception):
    pass


def _start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        # -noreset: an X server resets when its last client leaves, and a program that came to
        # it in that moment (after the bus launcher's visit) could not connect.
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + POLL_SECONDS
    os.set_blocking(read_fd, False)
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline or xvfb.poll() is not None:
            xvfb.kill()
            raise BusError("Xvfb did not start")
        try:
            chunk = os.read(read_fd, 16)
        except BlockingIOError:
            time.sleep(0.02)
            continue
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


class Session:
    """One display, one accessibility bus and the processes started on them."""

    def __init__(self):
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            raise BusError("no session bus: run under dbus-run-session")
        self.processes = []
        self.xvfb, display = _start_display()
        os.environ["DISPLAY"] = display
        # The accessibility bus's socket goes in the runtime folder (in ~/.cache without
        # one), under one name for every session of the user: a folder of its own keeps
        # another session's bus (a test before or beside this one) from taking its place.
        self.runtime = tempfile.mkdtemp(prefix="quillane-a11y-run-")
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdout=subprocess.DEVNULL,
                                    env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime))
        self.processes.append(launcher)
        # Asked whether the launcher is on the session bus, not asked for the bus: a call to
        # the launcher's name before it is there starts another launcher from the session
        # bus's services, without this display, whose registry then typed every key nowhere.
        wait_for(lambda: b"boolean true" in subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.a11y.Bus"], stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL).stdout, "the accessibility bus")
        import pyatspi  # connects to the bus found above
        self.pyatspi = pyatspi
        self.display = _Display(display)
        # The registry types on this display: a key typed before any program is there
        # reaches its root window.
        wait_for(lambda: self.display.typed_at_root(
            lambda: self.key("Shift_L")), "the registry's keyboard on " + display)
        # A program learns at its start which events anyone listens to and sends only those;
        # one listened to from after the start is sent from a later moment. Listened to here,
        # before any program, the events a test listens for are sent from its first moment.
        self.registry = pyatspi.Registry
        for kind in EventLog.KINDS:
            self.registry.registerEventListener(_unheard, kind)

    def activate(self, title):
        """Makes the window titled title the active one, as a window manager does when it is
        shown or chosen."""
        wait_for(lambda: self.display.activate(title), "the window " + title)

    def key(self, name, modifiers=()):
        """Presses and releases a key (an X key name: "Tab", "Down", "e") with modifier keys
        ("Alt_L", "Shift_L") held, through the bus's keyboard, as the user types it."""
        registry = self.pyatspi.Registry
        for m in modifiers:
            registry.generateKeyboardEvent(self.display.keycode(m), None, self.pyatspi.KEY_PRESS)
        registry.generateKeyboardEvent(self.display.keycode(name), None,
                                       self.pyatspi.KEY_PRESSRELEASE)
        for m in reversed(modifiers):
            registry.generateKeyboardEvent(self.display.keycode(m), None, self.pyatspi.KEY_RELEASE)

    def close(self):
        for kind in EventLog.KINDS:
            self.registry.deregisterEventListener(_unheard, kind)
        self.display.close()
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def _unheard(event):
    pass


class _Display:
    """What a window manager does on a desktop and Xvfb alone does not: gives a window the
    keyboard focus (which makes it the active window), through Xlib."""

    def __init__(self, name):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(ctypes.c_char_p)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_ulong]
        self.x.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                ctypes.c_void_p]
        self.x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                          ctypes.POINTER(ctypes.c_int)]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XCheckMaskEvent.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.c_void_p]
        # A window that goes between listing and reading it is no error of the test's (Xlib's
        # own handler would end the process).
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore = handler(lambda display, error: 0)
        self.x.XSetErrorHandler.argtypes = [handler]
        self.x.XSetErrorHandler.restype = ctypes.c_void_p
        self.x.XSetErrorHandler(self._ignore)
        self.dpy = self.x.XOpenDisplay(name.encode())
        if not self.dpy:
            raise BusError("cannot open display " + name)

    def _windows(self):
        root = ctypes.c_ulong()
        parent = ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.x.XDefaultRootWindow(self.dpy),
                                 ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return found

    def _viewable(self, window):
        # Room for the whole XWindowAttributes, read up to its map_state.
        attributes = (ctypes.c_char * 256)()
        if not self.x.XGetWindowAttributes(self.dpy, window, attributes):
            return False
        return _MapState.from_buffer(attributes).map_state == 2  # IsViewable

    def activate(self, title):
        """Gives the top-level window titled title the focus; False if there is none yet,
        it is not on the screen yet (the title comes before the window is mapped, and the
        focus cannot go to an unmapped window) or the focus did not go to it."""
        for window in self._windows():
            name = ctypes.c_char_p()
            if self.x.XFetchName(self.dpy, window, ctypes.byref(name)) and name.value:
                matches = name.value.decode("utf-8", "replace") == title
                self.x.XFree(name)
                if matches and self._viewable(window):
                    self.x.XRaiseWindow(self.dpy, window)
                    self.x.XSetInputFocus(self.dpy, window, 2, 0)  # RevertToParent, CurrentTime
                    # Done by the server before the keys that follow come from the registry's
                    # own connection.
                    self.x.XSync(self.dpy, 0)
                    focus, revert = ctypes.c_ulong(), ctypes.c_int()
                    self.x.XGetInputFocus(self.dpy, ctypes.byref(focus), ctypes.byref(revert))
                    if focus.value == window:
                        return True
        return False

    def typed_at_root(self, type_key):
        """Whether a key typed by type_key reaches the server while no window has the focus
        (the root window has it then)."""
        root = self.x.XDefaultRootWindow(self.dpy)
        self.x.XSelectInput(self.dpy, root, 1)  # KeyPressMask
        self.x.XSync(self.dpy, 0)
        try:
            type_key()
            event = (ctypes.c_char * 192)()  # an XEvent
            deadline = time.monotonic() + 0.5
            while time.monotonic() < deadline:
                self.x.XSync(self.dpy, 0)
                if self.x.XCheckMaskEvent(self.dpy, 1, event):
                    return True
                time.sleep(0.02)
            return False
        finally:
            self.x.XSelectInput(self.dpy, root, 0)
            self.x.XSync(self.dpy, 0)

    def keycode(self, name):
        code = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))
        if not code:
            raise BusError("no key " + name)
        return code

    def close(self):
        self.x.XCloseDisplay(self.dpy)


class _MapState(ctypes.Structure):
    """The head of XWindowAttributes, up to map_state."""
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("window_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int)]


def wait_for(condition, what, seconds=POLL_SECONDS):
    """Polls condition until it returns something true; that is returned."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = condition()
        except BusError:
            raise
        except Exception:  # an object can go away while it is read
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise BusError("timed out waiting for " + what)
        time.sleep(0.05)


def event_record(month, day, year, name, kind, notify_days=7, yearly=False, monthly=False,
                 once=False, disabled=False):
    """One record of events.dat (112 bytes, little-endian), written out field by field."""
    return struct.pack("<HHHh21s15sHHHHH56sh", month, day, year, notify_days,
                       name.encode("cp1252"), kind.encode("cp1252"), int(disabled),
                       int(monthly), int(yearly), 0, int(once), b"", 1)


class Program:
    """The program in a scratch data directory, seen through the bus."""

    def __init__(self, session, executable, holidays=None, events=b"", data_dir=None):
        """Starts the program on new data (holidays, events) or again on data_dir."""
        self.session = session
        self.pyatspi = session.pyatspi
        self.owns_dir = data_dir is None
        if self.owns_dir:
            self.dir = tempfile.mkdtemp(prefix="quillane-a11y-")
            shutil.copy(holidays, os.path.join(self.dir, "holidays.dat"))
            with open(os.path.join(self.dir, "events.dat"), "wb") as f:
                f.write(events)
            # Desktop notifications off, as in the window tests: events due would start
            # the notification server the session bus knows of, on no display of its own.
            os.makedirs(os.path.join(self.dir, "config", "quillane"))
            with open(os.path.join(self.dir, "config", "quillane", "quillane.conf"), "w") as f:
                f.write("[Notifications]\nNotifyWhenDue=false\n")
        else:
            self.dir = data_dir
        runtime = os.path.join(self.dir, "run")
        os.makedirs(runtime, 0o700, exist_ok=True)
        # A home of its own, where the file dialogs open.
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home, exist_ok=True)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                   XDG_STATE_HOME=os.path.join(self.dir, "state"),
                   XDG_DATA_HOME=os.path.join(self.dir, "data"), HOME=self.home,
                   SDL_AUDIODRIVER="dummy")
        try:
            self.process = subprocess.Popen([executable], cwd=self.dir, env=env)
        except OSError:
            self.close()
            raise
        session.processes.append(self.process)
        try:
            # A start on a loaded machine may take a while; still bounded.
            self.app = wait_for(self._find_app, "the program on the bus", 2 * POLL_SECONDS)
        except BusError:
            desktop = self.pyatspi.Registry.getDesktop(0)
            desktop.clear_cache()
            seen = [(a.name, a.get_process_id()) for a in desktop if a is not None]
            self.close()  # a failed start leaves nothing behind either
            raise BusError("program %d not on the bus; there: %s" % (self.process.pid, seen))

    def _find_app(self):
        if self.process.poll() is not None:
            raise BusError("the program ended")
        desktop = self.pyatspi.Registry.getDesktop(0)
        # The client keeps what it has read and learns of changes only in a main loop,
        # which this one does not run: each look reads the tree afresh.
        desktop.clear_cache()
        for app in desktop:
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def stop(self):
        if getattr(self, "process", None) is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)

    def close(self):
        self.stop()
        if self.owns_dir:
            shutil.rmtree(self.dir, ignore_errors=True)

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    # Finding objects.
    def all(self, root=None):
        stack = [root or self.app]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            yield node
            stack.extend(reversed([c for c in node]))

    def find(self, role, name=None, root=None, showing=None, what=None):
        def search():
            (root or self.app).clear_cache()
            for node in self.all(root):
                if node.getRoleName() != role:
                    continue
                if name is not None and not (name(node.name) if callable(name)
                                             else node.name == name):
                    continue
                if showing is not None and self.showing(node) != showing:
                    continue
                return node
            return None
        return wait_for(search, what or "%s %r" % (role, name))

    def window(self, title, active=False):
        """The window titled title; with active, once it is also the active one. A window
        is on the bus as it is shown, a moment before it is mapped and takes the keyboard:
        keys typed for it go only after that."""
        window = self.find("frame" if title.endswith("Main Window") else "dialog", title,
                           root=self.app)
        if active:
            self.wait_active(window, title)
        return window

    def wait_active(self, node, what):
        def active():
            node.clear_cache()
            return node.getState().contains(self.pyatspi.STATE_ACTIVE)
        wait_for(active, what + " active")

    def showing(self, node):
        states = node.getState()
        return (states.contains(self.pyatspi.STATE_VISIBLE) and
                states.contains(self.pyatspi.STATE_SHOWING))

    def focused(self, node):
        return node.getState().contains(self.pyatspi.STATE_FOCUSED)

    def checked(self, node):
        return node.getState().contains(self.pyatspi.STATE_CHECKED)

    def do(self, node, action):
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        if action not in names:
            raise BusError("%r has no action %s (only %s)" % (node.name, action, names))
        return actions.doAction(names.index(action))

    def gone(self, node):
        try:
            return node.getRoleName() in ("", "invalid") or not self.showing(node)
        except Exception:
            return True


class EventLog:
    """The program's focus and state events, in the order a screen reader hears them."""

    KINDS = ("focus:", "object:state-changed:focused", "object:state-changed:checked",
             "object:active-descendant-changed")

    def __init__(self, program, kinds=KINDS):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.program = program
        self.registry = program.pyatspi.Registry
        self.kinds = kinds
        self.events = []
        for kind in kinds:
            self.registry.registerEventListener(self._heard, kind)

    def _heard(self, event):
        try:
            source = event.source
            if source.get_process_id() != self.program.process.pid:
                return
            if event.type.startswith("object:active-descendant-changed"):
                child = event.any_data
                role, name = child.getRoleName(), child.name
            else:
                role, name = source.getRoleName(), source.name
            self.events.append(Heard(str(event.type), event.detail1, role, name, source))
        except Exception:  # an object gone before it was read (the button of a closed box)
            self.events.append(Heard(str(event.type), event.detail1, "(gone)", "", None))

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while self.context.iteration(False):
                pass
            time.sleep(0.01)

    def settle(self, quiet=0.5, seconds=POLL_SECONDS):
        """Listens until an event has come and then none for quiet seconds (at most seconds
        in all: a slow machine may take a while to answer a key)."""
        deadline = time.monotonic() + seconds
        heard, last = len(self.events), time.monotonic()
        while time.monotonic() < deadline:
            self.pump(0.05)
            if len(self.events) != heard:
                heard, last = len(self.events), time.monotonic()
            elif self.events and time.monotonic() - last >= quiet:
                break
        return self.events

    def take(self, quiet=0.5, until=None, seconds=POLL_SECONDS):
        """The events heard until now and until quiet, forgotten here. With until, listening
        goes on (at most seconds in all) until until(events) holds: on a loaded machine an
        answer may come in parts with a quiet moment between."""
        deadline = time.monotonic() + seconds
        self.settle(quiet, seconds)
        while until is not None and not until(self.events) and time.monotonic() < deadline:
            self.pump(0.05)
            self.settle(quiet, max(0.0, deadline - time.monotonic()))
        taken, self.events = self.events, []
        return taken

    def close(self):
        for kind in self.kinds:
            self.registry.deregisterEventListener(self._heard, kind)


class Heard:
    """One event: its kind, its detail (1 set, 0 cleared) and the object it is about."""

    def __init__(self, kind, detail, role, name, source):
        self.kind, self.detail, self.role, self.name, self.source = kind, detail, role, name, source

    def __repr__(self):
        kind = self.kind
        if kind.startswith("object:state-changed:"):
            kind = kind[len("object:state-changed:"):] + ("+" if self.detail else "-")
        if self.source is None:
            return "%-10s (an object already gone)" % kind
        return "%-10s %s %r" % (kind, self.role, self.name)


def focus_on(test=lambda focus: True):
    """An until for EventLog.take: the last focus event heard is for an object that passes
    test."""
    return lambda events: last_focus(events) is not None and test(last_focus(events))


def last_focus(events):
    """The object the last focus event was for: where a screen reader's attention is."""
    for heard in reversed(events):
        if heard.kind.startswith("focus:"):
            return heard
    return None
