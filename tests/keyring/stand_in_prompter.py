#!/usr/bin/python3
"""stand_in_prompter.py answer PASSWORD | cancel | silent  REPORT

Stands in for the session's system prompter: owns org.gnome.keyring.SystemPrompter and serves
the prompter protocol that gnome-keyring (through gcr) speaks to it. Each password prompt is
answered with PASSWORD (sent through gcr's secret exchange, as a real prompter does), cancelled,
or left unanswered (silent). Every call is appended to REPORT as one line: "begin", "password"
or "confirm" (a prompt shown), "stop" (the prompt taken down). Prints "ready" once it owns the
name.
"""
import os
import sys

import gi
gi.require_version("Gcr", "3")
from gi.repository import Gcr, Gio, GLib  # noqa: E402

PROMPTER = """<node><interface name="org.gnome.keyring.internal.Prompter">
  <method name="BeginPrompting"><arg type="o" direction="in"/></method>
  <method name="PerformPrompt">
    <arg type="o" direction="in"/><arg type="s" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
  </method>
  <method name="StopPrompting"><arg type="o" direction="in"/></method>
</interface></node>"""
CALLBACK = "org.gnome.keyring.internal.Prompter.Callback"

mode = sys.argv[1]
password = sys.argv[2] if mode == "answer" else None
report = sys.argv[-1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
exchanges = {}  # (caller, callback path) -> the secret exchange of that prompt


def note(line):
    with open(report, "a") as out:
        out.write(line + "\n")


def call_back(caller, path, method, parameters):
    bus.call(caller, path, CALLBACK, method, parameters, None,
             Gio.DBusCallFlags.NO_AUTO_START, -1, None, None)


def ready(caller, path, reply, exchange_text):
    call_back(caller, path, "PromptReady", GLib.Variant("(sa{sv}s)", (reply, {}, exchange_text)))


def on_call(connection, caller, object_path, interface, method, parameters, invocation):
    arguments = parameters.unpack()
    callback = arguments[0]
    invocation.return_value(None)
    if method == "BeginPrompting":
        note("begin")
        exchange = Gcr.SecretExchange.new(None)
        exchanges[(caller, callback)] = exchange
        ready(caller, callback, "", exchange.begin())
    elif method == "PerformPrompt":
        kind, exchange = arguments[1], exchanges[(caller, callback)]
        note(kind)
        exchange.receive(arguments[3])
        if mode == "silent":
            return
        if kind == "password" and mode == "answer":
            ready(caller, callback, "yes", exchange.send(password, -1))
        elif kind == "confirm" and mode == "answer":
            ready(caller, callback, "yes", exchange.send(None, 0))
        else:
            ready(caller, callback, "no", exchange.send(None, 0))
    elif method == "StopPrompting":
        note("stop")
        exchanges.pop((caller, callback), None)
        call_back(caller, callback, "PromptDone", None)


bus.register_object("/org/gnome/keyring/Prompter",
                    Gio.DBusNodeInfo.new_for_xml(PROMPTER).interfaces[0], on_call)
Gio.bus_own_name_on_connection(bus, "org.gnome.keyring.SystemPrompter",
                               Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                               lambda *a: print("ready", flush=True),
                               lambda *a: os._exit(1))  # not ours, or the bus has gone
GLib.MainLoop().run()
