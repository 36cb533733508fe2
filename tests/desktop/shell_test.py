#!/usr/bin/python3
"""Desktop tests: the real shell with a real engine in a real window, under Xvfb with no window
manager. Each case is one process; a watchdog turns a hang into a failure and ends what the case
started. Waits poll for an event with a deadline; nothing sleeps for a fixed time.

usage: shell_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                     --scratch DIR
"""
import argparse
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINE = os.path.join(HERE, "engines", "report_engine.js")
BUDGET_SECONDS = 50


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=20.0):
    """Polls probe() until it gives something other than None or False."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value not in (None, False):
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.02)


def hold_bundle_id(scratch):
    """Packaged copies share one application id on the session bus, so a packaged copy of one
    case would hand over to another case's: packaged runs take turns, one case at a time. The
    lock is held until this process ends."""
    if hold_bundle_id.lock is None:
        hold_bundle_id.lock = open(os.path.join(scratch, "packaged-run.lock"), "w")
        fcntl.flock(hold_bundle_id.lock, fcntl.LOCK_EX)
        signal.alarm(BUDGET_SECONDS)  # the wait for the turn is not the case's time


hold_bundle_id.lock = None


class Run:
    """One shell process with its own home folder, report file and stop marker."""

    def __init__(self, args, packaged, mode="serve", engine=ENGINE, folder=None, extra_env=None):
        """folder: a previous run's folder to start again in (same home, fresh report)."""
        self.args = args
        self.engine = engine
        if packaged:
            hold_bundle_id(args.scratch)
        self.folder = folder or tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
        self.home = os.path.join(self.folder, "home")
        os.makedirs(os.path.join(self.home, ".varnex"), exist_ok=True)
        # The update service would ask the release endpoint; these tests stay on this machine.
        with open(os.path.join(self.home, ".varnex", "settings.json"), "w") as settings:
            settings.write('{"app.onlineServices": "off"}\n')
        self.report = os.path.join(self.folder, "report.jsonl")
        self.marker = os.path.join(self.folder, "engine-saw-end-of-input")
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        self.go = os.path.join(self.folder, "go")
        for stale in (self.report, self.marker, self.go):
            if os.path.exists(stale):
                os.unlink(stale)
        env = dict(os.environ)
        for name in ("VARNEX_ENGINE", "VARNEX_CLI", "VARNEX_NODE", "XDG_CACHE_HOME"):
            env.pop(name, None)
        env.update(HOME=self.home, VARNEX_TEST_REPORT=self.report, VARNEX_TEST_MARKER=self.marker,
                   VARNEX_TEST_ENGINE_MODE=mode, VARNEX_TEST_GO=self.go)
        env.update(extra_env or {})
        for name in [name for name, value in env.items() if value is None]:
            del env[name]  # extra_env's None takes a variable away
        if packaged:
            program = self.make_bundle()
        else:
            program = args.varnex
            env.update(VARNEX_NODE=args.node, VARNEX_CLI=engine)
        self.program, self.env = program, env
        self.stderr = open(self.stderr_path, "wb")
        # Its own process group, so the watchdog can end the shell, the engine and WebKit at once.
        self.process = subprocess.Popen([program, "first", "second arg"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, start_new_session=True)
        Run.current = self

    def make_bundle(self):
        macos = os.path.join(self.folder, "Varnex.app", "Contents", "MacOS")
        os.makedirs(macos)
        program = os.path.join(macos, "varnex")
        shutil.copy2(self.args.varnex, program)
        frameworks = os.path.join(self.folder, "Varnex.app", "Contents", "Frameworks")
        os.makedirs(frameworks)
        # The modules beside the updater's in the build folder: the updater and the desktop backend.
        for module in ("libvarnex-updater.so", "libvarnex-desktop.so"):
            shutil.copy2(os.path.join(os.path.dirname(self.args.updater_module), module), frameworks)
        engine = os.path.join(macos, "varnex-engine")
        with open(engine, "w") as out:
            out.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (self.args.node, self.engine))
        os.chmod(engine, 0o755)
        return program

    def reports(self):
        try:
            with open(self.report) as lines:
                return [json.loads(line) for line in lines if line.strip()]
        except FileNotFoundError:
            return []

    def exited(self):
        return self.process.poll() is not None

    def wait_exit(self, timeout=15.0):
        wait_for("the shell to exit", self.exited, timeout)
        return self.process.returncode

    def stderr_text(self):
        """The shell's standard error; in a packaged run that is the log file from setup on."""
        self.stderr.flush()
        with open(self.stderr_path, "rb") as text:
            out = text.read().decode(errors="replace")
        log = os.path.join(self.home, "Library", "Logs", "Varnex", "app.log")
        if os.path.exists(log):
            with open(log, "rb") as text:
                out += "--- app.log ---\n" + text.read().decode(errors="replace")
        return out

    def kill(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()


Run.current = None


def visible_window(run, name):
    """The id of the shell's mapped top-level window whose title is exactly `name`."""
    def probe():
        # --all: the window must match the pid AND the name; by default xdotool takes either, and
        # another suite's shell may be on the same display.
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                str(run.process.pid), "--name", "^%s$" % name],
                               capture_output=True, text=True)
        for line in found.stdout.split():
            title = subprocess.run(["xdotool", "getwindowname", line], capture_output=True,
                                   text=True).stdout.strip()
            if title == name:
                return line
        check(not run.exited(), "the shell exited early:\n" + run.stderr_text())
        return None
    return wait_for("a visible window titled %r" % name, probe)


def engine_gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    return False


# ---- cases ---------------------------------------------------------------------------------------

def check_window_and_page(run, packaged):
    window = visible_window(run, "Varnex")
    seen = wait_for("the page's report", lambda: run.reports() or None)[0]
    engine_address = "http://127.0.0.1:%s/start?from=engine" % seen["href"].split(":")[2].split("/")[0]
    check(seen["href"] == engine_address + "&window=mac#part",
          "the page loaded %r, not the engine's address with window=mac" % seen["href"])
    check((seen["width"], seen["height"]) == (1400, 850),
          "the page's viewport is %sx%s, not 1400x850" % (seen["width"], seen["height"]))
    minimum = subprocess.run([run.args.x_window, "min-size", window], capture_output=True,
                             text=True, check=True).stdout.split()
    check(int(minimum[0]) == 480 and int(minimum[1]) >= 400,
          "the window's minimum size is %s" % minimum)
    engine = seen["engine"]
    check(engine["args"][:3] == ["app", "first", "second arg"],
          "the engine's arguments are %r" % engine["args"])
    check(engine["shellKey"] == "1", "VARNEX_SHELL_KEY is %r" % engine["shellKey"])
    if packaged:
        log = os.path.join(run.home, "Library", "Logs", "Varnex", "app.log")
        check(engine["loginPath"] == "1", "VARNEX_LOGIN_PATH is %r" % engine["loginPath"])
        check(engine["log"] == log, "VARNEX_LOG is %r, not %r" % (engine["log"], log))
        check(os.path.isfile(log), "no log file at " + log)
    else:
        check(engine["loginPath"] is None and engine["log"] is None,
              "a development run gave the engine %r" % engine)
    return window, engine["pid"]


def check_stopped_by_end_of_input(run, engine_pid):
    check(os.path.exists(run.marker), "the engine never saw the end of its input")
    check(engine_gone(engine_pid), "the engine is still running after the shell exited")


def case_window_development(args):
    run = Run(args, packaged=False)
    _, engine_pid = check_window_and_page(run, packaged=False)
    # No page listener and no quit hook holding it back: the quit request ends the run.
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s\n%s" % (status, run.stderr_text()))
    check_stopped_by_end_of_input(run, engine_pid)


def case_window_packaged(args):
    run = Run(args, packaged=True)
    window, engine_pid = check_window_and_page(run, packaged=True)
    # The window manager's close button, with no page listener: the window closes, the run ends.
    subprocess.run([args.x_window, "close", window], check=True)
    status = run.wait_exit()
    check(status == 0, "closing the window ended the shell with status %s" % status)
    check_stopped_by_end_of_input(run, engine_pid)


def dialog_of(run, what="the shell's dialog"):
    """The text and the buttons of the shell's dialog, read through the accessibility bus. Only
    the shell's top-level dialogs are walked: a web view whose page is hung would block any
    question until the bus times out."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def walk(node, depth=0):
        if node is None or depth > 12:
            return
        yield node
        for i in range(node.get_child_count()):
            yield from walk(node.get_child_at_index(i), depth + 1)

    def probe():
        check(not run.exited(), "the shell exited before its dialog showed:\n" + run.stderr_text())
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is None or app.get_process_id() != run.process.pid:
                    continue
                for j in range(app.get_child_count()):
                    top = app.get_child_at_index(j)
                    if top is None or top.get_role() not in (Atspi.Role.ALERT, Atspi.Role.DIALOG):
                        continue
                    nodes = list(walk(top))
                    labels = [n.get_name() for n in nodes if n.get_role() == Atspi.Role.LABEL]
                    buttons = [n.get_name() for n in nodes if n.get_role() == Atspi.Role.PUSH_BUTTON]
                    if labels and buttons:
                        return labels, buttons
            except gi.repository.GLib.Error:
                continue
        return None
    return wait_for(what + " on the accessibility bus", probe)


def case_start_failure(args, key):
    run = Run(args, packaged=True, mode="words")
    labels, buttons = dialog_of(run, "the start-failure dialog")
    log = os.path.join(run.home, "Library", "Logs", "Varnex", "app.log")
    text = ("Varnex could not start.\n\nIts engine stopped before it was ready.\n\n"
            "The log is at " + log)
    check(text in labels, "the dialog says %r, not %r" % (labels, text))
    check(buttons == ["OK"], "the dialog's buttons are %r" % buttons)
    check(os.path.exists(run.marker), "the engine was not stopped by the end of its input")
    with open(log) as lines:
        check("[error] [Window] start failed: Its engine stopped before it was ready." in lines.read(),
              "the log has no start-failure line")
    visible_window(run, "Varnex")  # the dialog's title: no other window exists
    # Return takes the default button; Escape dismisses without a choice. Either way: status 1.
    subprocess.run(["xdotool", "key", key], check=True)
    status = run.wait_exit()
    check(status == 1, "dismissing the dialog with %s ended the shell with status %s" % (key, status))


def case_quit_while_starting(args):
    run = Run(args, packaged=False, mode="late")
    waiting = wait_for("the engine to start", lambda: run.reports() or None)[0]
    # The setup hook blocks the loop while it waits for the engine: the request must still count.
    run.process.send_signal(signal.SIGTERM)
    open(run.go, "w").close()
    status = run.wait_exit()
    check(status == 0, "SIGTERM during start-up ended the shell with status %s\n%s"
          % (status, run.stderr_text()))
    check_stopped_by_end_of_input(run, waiting["waiting"])


CASES = {
    "quit-while-starting": case_quit_while_starting,
    "window-development": case_window_development,
    "window-packaged": case_window_packaged,
    "start-failure-return": lambda args: case_start_failure(args, "Return"),
    "start-failure-escape": lambda args: case_start_failure(args, "Escape"),
}



def shell_report(run, with_reports=False):
    """What a failed case prints about its shell: standard error, and the page's reports."""
    text = "--- shell's standard error ---\n" + run.stderr_text()
    if with_reports:
        text += "\n--- page reports ---\n" + "\n".join(map(str, run.reports()))
    return text


def run_case(cases, options, current=lambda: Run.current, report=shell_report,
             end=lambda live: live.kill(), keep_folder=False):
    """Runs the case named on the command line under a watchdog. `options` are the required
    options, each a name or a (name, type) pair; `current` gives the live run, whose `report` is
    printed on failure and which `end` ends in any case. Returns the process's exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(cases))
    for option in options:
        name, kind = option if isinstance(option, tuple) else (option, str)
        parser.add_argument(name, type=kind, required=True)
    args = parser.parse_args()
    os.makedirs(args.scratch, exist_ok=True)

    def watchdog(signum, frame):
        raise Failure("the case ran over its %d s budget" % BUDGET_SECONDS)
    signal.signal(signal.SIGALRM, watchdog)
    signal.alarm(BUDGET_SECONDS)
    try:
        cases[args.case](args)
    except Failure as failure:
        print("FAILED: %s" % failure)
        if current():
            print(report(current()))
        return 1
    finally:
        signal.alarm(0)
        if current():
            end(current())
    if current() and not keep_folder:
        shutil.rmtree(current().folder, ignore_errors=True)
    print("passed: " + args.case)
    return 0


SHELL_OPTIONS = ("--varnex", "--x-window", "--node", "--updater-module", "--scratch")


def main():
    return run_case(CASES, SHELL_OPTIONS)


if __name__ == "__main__":
    sys.exit(main())
