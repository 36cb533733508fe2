#!/usr/bin/python3
"""The session's end asks the page like any other quit, and is held while the page decides.

A stand-in for the session manager (org.gnome.SessionManager on the test's session bus) plays
the part the way a real one does with a GtkApplication: the shell registers as a client; an end
of the session sends it QueryEndSession and waits for its EndSessionResponse (one second at
most); then, if a logout inhibitor stands, the end waits as the manager's "applications are
busy" dialog would: until it is cancelled (CancelEndSession), confirmed, or until nothing
inhibits any more, when it goes on. Going on sends EndSession, which makes GTK quit the shell
without the page's answer: exactly what the hold must prevent.

usage: session_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                       --scratch DIR
"""
import os
import signal
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from close_test import (ENGINE, answer, events, give_answer, key, normal_exit,  # noqa: E402
                        requests_seen, still_open)
from shell_test import SHELL_OPTIONS, Run, check, run_case, visible_window, wait_for  # noqa: E402

import gi  # noqa: E402
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

APP_ID = "app.varnex.desktop"
MANAGER = """<node><interface name="org.gnome.SessionManager">
  <method name="RegisterClient">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
  </method>
  <method name="UnregisterClient"><arg type="o" direction="in"/></method>
  <method name="Inhibit">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="u" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="Uninhibit"><arg type="u" direction="in"/></method>
  <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
</interface></node>"""
CLIENT = """<node><interface name="org.gnome.SessionManager.ClientPrivate">
  <method name="EndSessionResponse"><arg type="b" direction="in"/><arg type="s" direction="in"/></method>
  <signal name="QueryEndSession"><arg type="u"/></signal>
  <signal name="EndSession"><arg type="u"/></signal>
  <signal name="CancelEndSession"/>
  <signal name="Stop"/>
</interface></node>"""
CLIENT_INTERFACE = "org.gnome.SessionManager.ClientPrivate"
LOGOUT = 1


class SessionManager:
    """Runs on its own thread with its own main context; the test reads what it saw. Only the
    shell's client is ever asked to end: other clients of the test session (the accessibility
    bus) register too, and ending them would break the suites that run after this one."""

    def __init__(self):
        self.lock = threading.Lock()
        self.calls = []        # (method, arguments), every call received
        self.phases = ["running"]
        self.client = None     # (bus name, object path) of the shell
        self.inhibitors = {}   # cookie -> (bus name, reason, flags)
        self.cookies = 0
        self.waiting = set()   # clients whose EndSessionResponse is still due
        self.timer = None
        self.ready = threading.Event()
        self.context = GLib.MainContext()
        self.loop = GLib.MainLoop(self.context)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()
        check(self.ready.wait(10), "the stand-in session manager did not come up")

    # ---- the manager's own thread ----

    def serve(self):
        self.context.push_thread_default()
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.client_info = Gio.DBusNodeInfo.new_for_xml(CLIENT).interfaces[0]
        manager = Gio.DBusNodeInfo.new_for_xml(MANAGER).interfaces[0]
        self.bus.register_object("/org/gnome/SessionManager", manager, self.on_call)
        self.bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                  "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                  Gio.DBusSignalFlags.NONE, self.on_owner_changed)
        Gio.bus_own_name_on_connection(self.bus, "org.gnome.SessionManager",
                                       Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: self.ready.set(), None)
        self.loop.run()

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        arguments = parameters.unpack()
        reply = None
        with self.lock:
            self.calls.append((method, arguments))
            if method == "RegisterClient":
                path = "/org/gnome/SessionManager/Client%d" % len(self.calls)
                self.bus.register_object(path, self.client_info, self.on_call)
                if arguments[0] == APP_ID:
                    self.client = (sender, path)
                reply = GLib.Variant("(o)", (path,))
            elif method == "Inhibit":
                self.cookies += 1
                self.inhibitors[self.cookies] = (sender, arguments[2], arguments[3])
                reply = GLib.Variant("(u)", (self.cookies,))
            elif method == "Uninhibit":
                self.inhibitors.pop(arguments[0], None)
            elif method == "IsInhibited":
                reply = GLib.Variant("(b)", (self.inhibited(arguments[0]),))
            elif method == "EndSessionResponse":
                if not arguments[0]:  # a client that says no holds the end like an inhibitor
                    self.cookies += 1
                    self.inhibitors[self.cookies] = (sender, arguments[1], LOGOUT)
                self.waiting.discard(sender)
        invocation.return_value(reply)
        self.step()

    def on_owner_changed(self, connection, sender, path, interface, signal_name, parameters):
        name, old, new = parameters.unpack()
        if new or not name.startswith(":"):
            return
        with self.lock:
            for cookie in [c for c, held in self.inhibitors.items() if held[0] == name]:
                del self.inhibitors[cookie]
            self.waiting.discard(name)  # a client that exits has answered
        self.step()

    def inhibited(self, flags):
        return any(held[2] & flags for held in self.inhibitors.values())

    def enter(self, phase):
        self.phases.append(phase)

    def step(self):
        """Moves the end of the session on as far as what it has heard allows."""
        with self.lock:
            phase = self.phases[-1]
            if phase == "query" and not self.waiting:
                self.cancel_timer()
                phase = "busy" if self.inhibited(LOGOUT) else "ending"
                self.enter(phase)
                if phase == "ending":
                    self.send_to_shell("EndSession", GLib.Variant("(u)", (0,)))
            elif phase == "busy" and not self.inhibited(LOGOUT):
                # Nothing holds the end any more: the dialog's countdown runs out.
                self.enter("ending")
                self.send_to_shell("EndSession", GLib.Variant("(u)", (0,)))

    def send_to_shell(self, signal_name, parameters=None):
        """Lock held. EndSession and QueryEndSession expect an answer from the shell."""
        name, path = self.client
        if signal_name in ("QueryEndSession", "EndSession"):
            self.waiting.add(name)
        self.bus.emit_signal(name, path, CLIENT_INTERFACE, signal_name, parameters)

    def cancel_timer(self):
        if self.timer:
            self.timer.destroy()
            self.timer = None

    def on_query_timeout(self):
        """As a real manager: a client that has not answered within a second is 'Not
        responding', which holds the end like an inhibitor."""
        with self.lock:
            self.timer = None
            for name in self.waiting:
                self.cookies += 1
                self.inhibitors[self.cookies] = (name, "Not responding", LOGOUT)
            self.waiting.clear()
        self.step()
        return False

    def in_context(self, work):
        self.context.invoke_full(GLib.PRIORITY_DEFAULT, lambda: work() or False)

    # ---- what the test does ----

    @property
    def client_name(self):
        with self.lock:
            return self.client and self.client[0]

    @property
    def phase(self):
        with self.lock:
            return self.phases[-1]

    def seen(self, method):
        with self.lock:
            return [arguments for name, arguments in self.calls if name == method]

    def holds(self):
        """The reasons of the logout inhibitors the shell holds now."""
        with self.lock:
            return [held[1] for held in self.inhibitors.values()
                    if held[0] == self.client[0] and held[2] & LOGOUT]

    def end_session(self):
        def start():
            with self.lock:
                self.enter("query")
                self.send_to_shell("QueryEndSession", GLib.Variant("(u)", (0,)))
                self.timer = GLib.timeout_source_new(1000)
                self.timer.set_callback(lambda *a: self.on_query_timeout())
                self.timer.attach(self.context)
        self.in_context(start)

    def cancel_end(self):
        """The user cancels in the manager's dialog."""
        def cancel():
            with self.lock:
                self.enter("running")
                for cookie in [c for c, held in self.inhibitors.items()
                               if held[1] == "Not responding"]:
                    del self.inhibitors[cookie]
                self.send_to_shell("CancelEndSession")
        self.in_context(cancel)

    def decided(self):
        """Waits until the query is over, and tells whether the end waits or goes on."""
        return wait_for("the session manager's query to end",
                        lambda: self.phase if self.phase in ("busy", "ending") else None)

    def stop(self):
        self.in_context(self.loop.quit)
        self.thread.join(5)


def start(args):
    manager = SessionManager()
    run = Run(args, packaged=False, mode="ask", engine=ENGINE)
    window = visible_window(run, "Varnex")
    wait_for("the page to load", lambda: events(run, "loaded") or None)
    wait_for("the shell to register with the session", lambda: manager.client_name)
    return manager, run, window


def through_main_thread(manager):
    """A round trip through the shell's main loop: its exported actions answer there, after
    whatever that loop had to do before; then one through the manager's, after what the shell
    sent it meanwhile."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync(manager.client_name, "/" + APP_ID.replace(".", "/"), "org.gtk.Actions", "List",
                  None, None, Gio.DBusCallFlags.NONE, 10000, None)
    bus.call_sync("org.gnome.SessionManager", "/org/gnome/SessionManager",
                  "org.gnome.SessionManager", "IsInhibited", GLib.Variant("(u)", (LOGOUT,)),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def held(manager, what):
    return wait_for("the shell to hold the session's end while " + what,
                    lambda: manager.holds() or None)


# ---- cases ---------------------------------------------------------------------------------------

def case_refused(args):
    manager, run, window = start(args)
    try:
        # A plain close the page refuses holds the end only while the page decides.
        subprocess.run([args.x_window, "close", window], check=True)
        requests_seen(run, 1)
        held(manager, "the page decides a window close")
        answer(run, False, 1)
        wait_for("the hold to go with the refusal", lambda: not manager.holds())

        # The end of the session: the page is asked and the end waits for it.
        manager.end_session()
        requests_seen(run, 2)
        check(manager.decided() == "busy", "the session's end was not held for the page")
        # The page refuses: the end stays held, or the manager would go on and end the shell.
        give_answer(run, False)
        wait_for("the page's refusal", lambda: len(events(run, "answered")) >= 2
                 or manager.phase != "busy" or None)
        if manager.phase == "busy":
            through_main_thread(manager)
        check(manager.phase == "busy" and manager.holds(),
              "the refusal released the session's end: the manager went on %r" % manager.phases)
        still_open(run, window, "a session end refused by the page")

        # The manager gives the end up: then, and only then, the hold goes.
        manager.cancel_end()
        wait_for("the hold to go with the cancelled end", lambda: not manager.holds())
        still_open(run, window, "a cancelled session end")

        # The next end, allowed by the page: the shell ends itself, normally.
        manager.end_session()
        requests_seen(run, 3)
        check(manager.decided() == "busy", "the second session end was not held")
        answer(run, True, 3)
        normal_exit(run, events(run, "loaded")[0]["pid"], "a session end allowed by the page")
        wait_for("the manager to see the shell go", lambda: manager.phase == "ending")
        check(len(manager.seen("EndSessionResponse")) == 2,
              "the manager had to end the shell: %r" % manager.phases)
    finally:
        manager.stop()


def while_the_page_decides(args, begin, what):
    """Any close or quit that waits for the page holds the session's end; an end arriving then
    waits too, and the page's allow ends the shell normally."""
    manager, run, window = start(args)
    try:
        begin(run, window)
        requests_seen(run, 1)
        held(manager, "the page decides " + what)
        manager.end_session()
        requests_seen(run, 2)  # the session's end asks the page afresh
        check(manager.decided() == "busy",
              "a session end during %s went on without the page's answer" % what)
        check(not run.exited(), "the shell ended during %s before the page answered" % what)
        answer(run, True, 2)
        normal_exit(run, events(run, "loaded")[0]["pid"], "%s allowed by the page" % what)
        # The manager goes on once the shell has gone; had it ended the shell, GTK would have
        # answered its EndSession too.
        wait_for("the manager to see the shell go", lambda: manager.phase == "ending")
        check(len(manager.seen("EndSessionResponse")) == 1,
              "the manager had to end the shell: %r" % manager.phases)
    finally:
        manager.stop()


def sigterm(run, window):
    run.process.send_signal(signal.SIGTERM)


def close_button(run, window):
    subprocess.run([run.args.x_window, "close", window], check=True)


def menu_quit(run, window):
    subprocess.run(["xdotool", "mousemove", "--window", window, "700", "400", "click", "1"],
                   check=True)
    key("ctrl+q")


CASES = {
    "session-end-refused": case_refused,
    "session-end-after-sigterm": lambda args: while_the_page_decides(args, sigterm, "a SIGTERM"),
    "session-end-after-close-button":
        lambda args: while_the_page_decides(args, close_button, "a window close"),
    "session-end-after-menu-quit":
        lambda args: while_the_page_decides(args, menu_quit, "the menu's Quit"),
}

if __name__ == "__main__":
    sys.exit(run_case(CASES, SHELL_OPTIONS))
