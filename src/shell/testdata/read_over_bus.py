#!/usr/bin/python3
"""Reads the running program over the accessibility bus as a screen reader does.

usage: read_over_bus.py PROGRAM

Starts a private D-Bus session, the accessibility bus, an X server and the
program on a fresh data folder in English (what it fetches goes to a loopback
port nobody answers), then reads and acts through AT-SPI (pyatspi): the
sidebar entries, a card's title and number, "Widgets" pressed through its
action, typing through the editable-text interface, a switch flipped.
Exits 77 (skipped) only when the bus cannot start. Every wait polls and gives
up after a bound that only a hang reaches. VF_BUS_DUMP=1 prints the tree the
client read when a check fails.
"""

import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def fail(msg):
    print("FAIL: " + msg, flush=True)
    sys.exit(1)


def until(check, seconds, what):
    """Polls check until it gives something true; fails after seconds."""
    end = time.monotonic() + seconds
    while True:
        try:
            got = check()
        except Exception:  # an object that went while it was read: read again
            got = None
        if got:
            return got
        if time.monotonic() > end:
            fail("gave up waiting for " + what)
        time.sleep(0.1)


def in_session():
    """Runs this script again inside a private D-Bus session."""
    if not shutil.which("dbus-run-session") or not shutil.which("dbus-daemon"):
        print("SKIP: dbus-run-session is missing (Debian dbus-daemon)", flush=True)
        sys.exit(SKIP)
    env = dict(os.environ, VF_BUS_SESSION="1")
    for k in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"):
        env.pop(k, None)
    sys.exit(subprocess.call(["dbus-run-session", "--", sys.executable, __file__] + sys.argv[1:], env=env))


def start_bus():
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.access(launcher, os.X_OK):
        print("SKIP: %s is missing (Debian at-spi2-core)" % launcher, flush=True)
        sys.exit(SKIP)
    proc = subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ask = ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"]
    end = time.monotonic() + 15
    while time.monotonic() < end:
        r = subprocess.run(ask, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if r.returncode == 0 and b"unix:" in r.stdout:
            return proc
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    print("SKIP: the accessibility bus did not start", flush=True)
    sys.exit(SKIP)


def start_x():
    proc = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = b""
    end = time.monotonic() + 30
    while b"\n" not in out and time.monotonic() < end:
        if select.select([proc.stdout], [], [], 0.2)[0]:
            chunk = os.read(proc.stdout.fileno(), 64)
            if not chunk:
                break
            out += chunk
    if not out.strip().isdigit():
        fail("Xvfb did not start")
    return proc, ":" + out.strip().decode()


def walk(acc, depth=0):
    """Every accessible under acc, depth first, in reading order."""
    yield acc, depth
    for i in range(acc.childCount):
        c = acc.getChildAtIndex(i)
        if c is not None:
            yield from walk(c, depth + 1)


def nodes(app):
    app.clear_cache()
    return [a for a, _ in walk(app)]


def named(app, name, role=None):
    for a in nodes(app):
        if a.name == name and (role is None or a.getRoleName() == role):
            return a
    return None


def dump(app):
    app.clear_cache()
    for a, d in walk(app):
        states = " ".join(str(x).replace("STATE_", "").lower() for x in a.getState().getStates())
        print("  " * d + "%s %r [%s]" % (a.getRoleName(), a.name, states), flush=True)


def act(acc, names=("Press", "press", "Toggle", "toggle")):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in names:
            return action.doAction(i)
    fail("%r takes none of %s (it has %s)" % (acc.name, names,
                                               [action.getName(i) for i in range(action.nActions)]))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if os.environ.get("VF_BUS_SESSION") != "1":
        in_session()
    program = sys.argv[1]
    procs = []
    data = tempfile.mkdtemp(prefix="vf-bus-")
    try:
        procs.append(start_bus())
        x, display = start_x()
        procs.append(x)
        try:
            import pyatspi
        except ImportError as e:
            fail("%s: install python3-pyatspi (tools/setup.sh) and run this with the system's python3" % e)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   VELLUMFIELD_DATA=data, VELLUMFIELD_LANG="en", VELLUMFIELD_TEST_UPSTREAM="http://127.0.0.1:9")
        prog = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(prog)

        desktop = pyatspi.Registry.getDesktop(0)

        def find_app():
            if prog.poll() is not None:
                fail("the program ended with %d" % prog.returncode)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == os.path.basename(program):
                    return a
            return None

        # a loaded machine may start the program slowly
        app = until(find_app, 120, "the program on the accessibility bus")

        # The sidebar's entries read as buttons with their labels.
        entries = ["Home", "Widgets", "Menu bar", "Community", "Settings"]

        def entry(label):
            for a in nodes(app):
                if a.getRoleName() == "push button" and (a.name == label or a.name.startswith(label + " ")):
                    return a
            return None
        until(lambda: all(entry(n) for n in entries), 60, "the sidebar entries " + ", ".join(entries))

        # A card on the board reads as its title and its number (the weight
        # log's samples are on this machine): the number goes with the
        # description, where AT-SPI carries a card's value.
        def weight_card():
            for a in nodes(app):
                p = a.parent
                if p is not None and p.getRoleName() == "list" and "Weight log" in a.name and \
                        re.search(r"\d+\.\d+", a.name + " " + a.description):
                    return a
            return None
        card = until(weight_card, 60, "the weight log's card reading its title and number")
        print("card: %r" % card.name, flush=True)

        # "Widgets" pressed through its action: that page's nodes appear.
        act(entry("Widgets"))
        until(lambda: named(app, "+ Script"), 30, "the Widgets page (its \"+ Script\" button)")

        # Typing through the editable-text interface reaches the field.
        def field():
            for a in nodes(app):
                if a.getState().contains(pyatspi.STATE_EDITABLE):
                    return a
            return None
        box = until(field, 30, "an editable field")
        box.queryEditableText().setTextContents("ping")
        until(lambda: box.queryText().getText(0, -1) == "ping", 10, "the typed text in %r" % box.name)

        # A switch flips through its action.
        act(entry("Settings"))

        # (Qt hands on no "checkable" state: the floating bar's switch, on by
        # default, is the first control there that reads as checked)
        def a_switch():
            for a in nodes(app):
                if a.getRoleName() in ("toggle button", "push button", "check box") and \
                        a.getState().contains(pyatspi.STATE_CHECKED):
                    return a
            return None
        sw = until(a_switch, 30, "a switch in Settings")
        for want in (False, True):  # off, and on again
            act(sw)
            until(lambda: sw.getState().contains(pyatspi.STATE_CHECKED) == want, 10, "%r to flip" % sw.name)
        print("ok", flush=True)
    except SystemExit as e:
        if e.code not in (0, SKIP) and os.environ.get("VF_BUS_DUMP") == "1" and "app" in locals():
            dump(app)
        raise
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
