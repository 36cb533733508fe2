#!/usr/bin/python3
"""The session's end asks the page like any other quit. A small stand-in for the session
manager (org.gnome.SessionManager on the test's session bus) registers the shell as a client,
sends it QueryEndSession, and records the inhibitor the shell holds while its page decides.

usage: session_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                       --scratch DIR
"""
import os
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from close_test import ENGINE, answer, events, normal_exit, requests_seen, still_open  # noqa: E402
from shell_test import SHELL_OPTIONS, Run, check, run_case, visible_window, wait_for  # noqa: E402

import gi  # noqa: E402
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MANAGER = """<node><interface name="org.gnome.SessionManager">
  <method name="RegisterClient">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
  </method>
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
CLIENT_PATH = "/org/gnome/SessionManager/Client1"


class SessionManager:
    """Runs on its own thread with its own main context; the test reads what it saw."""

    def __init__(self):
        self.lock = threading.Lock()
        self.calls = []  # (method, arguments)
        self.client = None  # the bus name of the registered shell
        self.ready = threading.Event()
        self.context = GLib.MainContext()
        self.loop = GLib.MainLoop(self.context)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()
        check(self.ready.wait(10), "the stand-in session manager did not come up")

    def serve(self):
        self.context.push_thread_default()
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        manager = Gio.DBusNodeInfo.new_for_xml(MANAGER).interfaces[0]
        client = Gio.DBusNodeInfo.new_for_xml(CLIENT).interfaces[0]
        self.bus.register_object("/org/gnome/SessionManager", manager, self.on_call)
        self.bus.register_object(CLIENT_PATH, client, self.on_call)
        Gio.bus_own_name_on_connection(self.bus, "org.gnome.SessionManager",
                                       Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: self.ready.set(), None)
        self.loop.run()

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        with self.lock:
            self.calls.append((method, parameters.unpack()))
            # Other clients of the test session (the accessibility bus) register too.
            if method == "RegisterClient" and parameters.unpack()[0] == "app.varnex.desktop":
                self.client = sender
        replies = {"RegisterClient": GLib.Variant("(o)", (CLIENT_PATH,)),
                   "Inhibit": GLib.Variant("(u)", (len(self.calls),)),
                   "IsInhibited": GLib.Variant("(b)", (False,))}
        invocation.return_value(replies.get(method))

    @property
    def client_name(self):
        with self.lock:
            return self.client

    def seen(self, method):
        with self.lock:
            return [arguments for name, arguments in self.calls if name == method]

    def query_end(self):
        def emit():
            self.bus.emit_signal(self.client, CLIENT_PATH, "org.gnome.SessionManager.ClientPrivate",
                                 "QueryEndSession", GLib.Variant("(u)", (0,)))
            return False
        self.context.invoke_full(GLib.PRIORITY_DEFAULT, emit)

    def stop(self):
        self.context.invoke_full(GLib.PRIORITY_DEFAULT, lambda: self.loop.quit() or False)
        self.thread.join(5)


def case_session_end(args):
    manager = SessionManager()
    try:
        run = Run(args, packaged=False, mode="ask", engine=ENGINE)
        window = visible_window(run, "Varnex")
        wait_for("the page to load", lambda: events(run, "loaded") or None)
        wait_for("the shell to register with the session", lambda: manager.client_name)

        # The page refuses: the end is held while it decides, then released; the shell stays.
        manager.query_end()
        requests_seen(run, 1)
        wait_for("the shell to hold the session's end", lambda: manager.seen("Inhibit"))
        answer(run, False, 1)
        wait_for("the shell to release the session's end", lambda: manager.seen("Uninhibit"))
        still_open(run, window, "a session end refused by the page")

        # The page allows: the shell ends normally.
        manager.query_end()
        requests_seen(run, 2)
        wait_for("the second hold", lambda: len(manager.seen("Inhibit")) == 2 or None)
        answer(run, True, 2)
        engine_pid = events(run, "loaded")[0]["pid"]
        normal_exit(run, engine_pid, "a session end allowed by the page")
        check(len(manager.seen("Uninhibit")) == 2, "the second hold was not released")
    finally:
        manager.stop()


CASES = {"session-end": case_session_end}

if __name__ == "__main__":
    sys.exit(run_case(CASES, SHELL_OPTIONS))
