#!/usr/bin/python3
"""The shell on Wayland, under a headless Weston of the test's own: the window's app id is the
bundle id (the desktop entry's name), not the program name GTK would send. The protocol requests
are read from the shell's own WAYLAND_DEBUG trace.

usage: wayland_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                       --scratch DIR
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import SHELL_OPTIONS, Run, check, run_case, wait_for  # noqa: E402

APP_ID = "app.varnex.desktop"
compositors = []  # ended when the case ends


def start_weston(scratch):
    runtime = tempfile.mkdtemp(prefix="weston-", dir=scratch)
    os.chmod(runtime, 0o700)
    socket = "wayland-varnex-test"
    log = open(os.path.join(runtime, "weston.log"), "wb")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + socket,
                               "--idle-time=0"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                              stderr=log, start_new_session=True)
    compositors.append(weston)
    wait_for("Weston's socket", lambda: os.path.exists(os.path.join(runtime, socket)), 20)
    return {"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": socket, "GDK_BACKEND": "wayland",
            "WAYLAND_DEBUG": "client"}


def app_ids(run):
    """The app ids the shell's process asked for, per toplevel, in order."""
    ids = {}
    for toplevel, app_id in re.findall(r'xdg_toplevel@(\d+)\.set_app_id\("([^"]*)"\)',
                                       run.stderr_text()):
        ids.setdefault(toplevel, []).append(app_id)
    return ids


def case_app_id(args):
    env = start_weston(args.scratch)
    run = Run(args, packaged=False, extra_env=env)
    wait_for("the page's report", lambda: run.reports() or None, 40)
    ids = wait_for("a toplevel's app id", lambda: app_ids(run) or None)
    for toplevel, asked in ids.items():
        check(asked[-1] == APP_ID, "toplevel %s has the app id %r (asked %r)" %
              (toplevel, asked[-1], asked))


def end(run):
    run.kill()
    for weston in compositors:
        weston.terminate()
        weston.wait()


def main():
    return run_case({"wayland-app-id": case_app_id}, SHELL_OPTIONS, end=end)


if __name__ == "__main__":
    sys.exit(main())
