#!/usr/bin/python3
"""Desktop tests on Wayland: the shell under a headless Weston of the case's own (its own
XDG_RUNTIME_DIR and socket), with no X display in its environment, so GTK can only pick Wayland.
Headless Weston has no input devices: these cases drive what needs none (start, page, bridge,
the quit hook, a second launch, the window state, the app id) and read the window through the
accessibility bus, the page's own reports and the shell's WAYLAND_DEBUG trace.

usage: wayland_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                       --scratch DIR
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import (SHELL_OPTIONS, Atspi, Run, check,  # noqa: E402
                        check_stopped_by_end_of_input, run_case, shell_report, shell_tops,
                        wait_for)
from web_content_test import check_confined, events, loaded  # noqa: E402

ENGINE = os.path.join(HERE, "engines", "web_content_engine.js")
BUNDLE_ID = "app.varnex.desktop"
started = []  # every process a case started, ended at the end whatever happened


class Weston:
    """A headless compositor with its own runtime folder; the socket's absolute path is the
    shell's WAYLAND_DISPLAY."""

    def __init__(self, scratch):
        self.folder = tempfile.mkdtemp(prefix="wayland-", dir=scratch)
        self.runtime = os.path.join(self.folder, "run")
        os.mkdir(self.runtime, 0o700)
        self.socket = os.path.join(self.runtime, "varnex-wayland")
        self.log = os.path.join(self.folder, "weston.log")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--socket=varnex-wayland",
                 "--no-config", "--width=1920", "--height=1200", "--use-pixman", "--idle-time=0"],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)
        started.append(self.process)
        wait_for("Weston's socket", lambda: os.path.exists(self.socket) or
                 (check(self.process.poll() is None, "Weston ended:\n" + self.text()) or None))

    def env(self):
        return {"WAYLAND_DISPLAY": self.socket, "DISPLAY": None, "GDK_BACKEND": None}

    def text(self):
        with open(self.log, "rb") as log:
            return log.read().decode(errors="replace")


def shell(args, weston, packaged=False, mode="plain", folder=None, extra_env=None):
    env = dict(weston.env(), **(extra_env or {}))
    run = Run(args, packaged=packaged, mode=mode, engine=ENGINE, folder=folder, extra_env=env)
    started.append(run.process)
    run.weston = weston
    return run


def window_showing(run):
    """The shell's frame "Varnex", shown, on the accessibility bus."""
    atspi = Atspi()

    def probe():
        check(not run.exited(), "the shell exited:\n" + run.stderr_text())
        for top in shell_tops(run):
            try:
                if (top.get_role() == atspi.Role.FRAME and top.get_name() == "Varnex" and
                        top.get_state_set().contains(atspi.StateType.SHOWING)):
                    return top
            except Exception:
                continue
        return None
    return wait_for("the shell's window on the accessibility bus", probe)


def stop(run):
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s\n%s" % (status, run.stderr_text()))


def engines(run):
    return [seen["started"] for seen in run.reports() if "started" in seen]


def no_error_lines(run):
    errors = [line for line in run.stderr_text().splitlines()
              if "[error]" in line or "CRITICAL" in line and "gdk_seat" not in line]
    check(not errors, "the shell wrote errors:\n" + "\n".join(errors))


# ---- cases ---------------------------------------------------------------------------------------

def case_window(args):
    weston = Weston(args.scratch)
    run = shell(args, weston)
    window_showing(run)
    first = loaded(run, 1)
    check((first["width"], first["height"]) == (1400, 850),
          "the page's viewport is %sx%s, not 1400x850" % (first["width"], first["height"]))
    # The web process's sandbox holds on Wayland too, with the compositor's socket let in.
    check_confined(run, os.path.join(run.home, ".varnex", "settings.json"))
    # The quit hook: SIGTERM asks the page (which does not object), then the exit steps.
    stop(run)
    check_stopped_by_end_of_input(run, first["enginePid"])
    no_error_lines(run)


def case_second_launch(args):
    weston = Weston(args.scratch)
    run = shell(args, weston, packaged=True)
    window_showing(run)
    loaded(run, 1)
    second = subprocess.Popen([run.program, "other"], env=run.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              start_new_session=True)
    started.append(second)
    wait_for("the second launch to exit", lambda: second.poll() is not None, timeout=10)
    output = second.stdout.read()
    check(second.returncode == 0 and output.strip() == "",
          "the second launch ended with %s: %r" % (second.returncode, output))
    check(len(engines(run)) == 1, "engines started: %r" % engines(run))
    check(not run.exited(), "the first copy exited")
    stop(run)
    no_error_lines(run)


def state_file(folder):
    return os.path.join(folder, "config", BUNDLE_ID, "window-state.json")


def saved(folder):
    with open(state_file(folder)) as text:
        return json.load(text)["main"]


def case_window_state(args):
    weston = Weston(args.scratch)
    folder = tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
    config = {"XDG_CONFIG_HOME": os.path.join(folder, "config")}
    os.makedirs(os.path.dirname(state_file(folder)))
    with open(state_file(folder), "w") as out:
        json.dump({"main": {"width": 1000, "height": 700, "x": 300, "y": 200,
                            "maximized": False, "fullscreen": False}}, out)

    # The saved size comes back; the position, which Wayland never gives, is not kept.
    run = shell(args, weston, folder=folder, extra_env=config)
    window_showing(run)
    first = loaded(run, 1)
    check(first["width"] == 1000 and 600 < first["height"] < 700,
          "with a saved 1000 x 700 the page's viewport is %sx%s"
          % (first["width"], first["height"]))
    stop(run)
    placement = saved(folder)
    check((placement["width"], placement["height"]) == (1000, 700) and "x" not in placement
          and not placement["maximized"], "the saved state is %r" % placement)
    no_error_lines(run)

    # Maximised by the page's own command: saved as maximised, with the size to come back to.
    run = shell(args, weston, mode="maximize", folder=folder, extra_env=config)
    loaded(run, 1)
    wait_for("the page to grow", lambda: [s for s in events(run, "resize") if s["width"] > 1000]
             or None)
    wait_for("the maximised state to be saved", lambda: saved(folder)["maximized"] or None)
    stop(run)
    placement = saved(folder)
    check((placement["width"], placement["height"]) == (1000, 700) and "x" not in placement
          and placement["maximized"], "the saved state is %r" % placement)

    run = shell(args, weston, folder=folder, extra_env=config)
    restored = loaded(run, 1)
    check(restored["width"] > 1000, "the restored maximised page is %sx%s"
          % (restored["width"], restored["height"]))
    stop(run)
    no_error_lines(run)


def app_ids(run):
    """The app ids the shell's process asked for, per toplevel, in order."""
    ids = {}
    for toplevel, app_id in re.findall(r'xdg_toplevel@(\d+)\.set_app_id\("([^"]*)"\)',
                                       run.stderr_text()):
        ids.setdefault(toplevel, []).append(app_id)
    return ids


def case_app_id(args):
    """The window's app id is the bundle id (the desktop entry's name), not the program name GTK
    would send."""
    weston = Weston(args.scratch)
    run = shell(args, weston, extra_env={"WAYLAND_DEBUG": "client"})
    loaded(run, 1)
    ids = wait_for("a toplevel's app id", lambda: app_ids(run) or None)
    for toplevel, asked in ids.items():
        check(asked[-1] == BUNDLE_ID, "toplevel %s has the app id %r (asked %r)" %
              (toplevel, asked[-1], asked))
    stop(run)


CASES = {
    "wayland-app-id": case_app_id,
    "wayland-window": case_window,
    "wayland-second-launch": case_second_launch,
    "wayland-window-state": case_window_state,
}


def end(live):
    for process in reversed(started):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()


def report(run):
    return shell_report(run, with_reports=True) + "\n--- weston ---\n" + run.weston.text()


def main():
    return run_case(CASES, SHELL_OPTIONS, report=report, end=end)


if __name__ == "__main__":
    sys.exit(main())
