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
import re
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

    def __init__(self, args, packaged, mode="serve", engine=ENGINE, folder=None, extra_env=None,
                 cwd=None, wrapper=False, log=None, engine_prelude="", prefix=None):
        """folder: a previous run's folder to start again in (same home, fresh report).
        wrapper: the packaged varnex-engine runs the engine as its child instead of exec'ing it.
        engine_prelude: shell lines the packaged varnex-engine runs before the engine.
        log: where a packaged run's app.log is expected; by default the XDG state folder's
        default under the home folder.
        prefix: a command that runs the shell (and execs it, keeping its process id)."""
        self.args = args
        self.engine = engine
        self.wrapper = wrapper
        self.engine_prelude = engine_prelude
        if packaged:
            hold_bundle_id(args.scratch)
        self.folder = folder or tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
        self.home = os.path.join(self.folder, "home")
        self.log = log or os.path.join(self.home, ".local", "state", "app.varnex.desktop", "logs",
                                       "app.log")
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
        for name in ("VARNEX_ENGINE", "VARNEX_CLI", "VARNEX_NODE", "XDG_CACHE_HOME",
                     "XDG_CONFIG_HOME", "XDG_STATE_HOME"):
            env.pop(name, None)
        # The renderer choice is the shell's own to make here (and not the engine's to inherit).
        for name in [name for name in env if name.startswith("WEBKIT_")]:
            env.pop(name)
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
        self.process = subprocess.Popen((prefix or []) + [program, "first", "second arg"],
                                        env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, start_new_session=True, cwd=cwd)
        Run.current = self

    def make_bundle(self):
        macos = os.path.join(self.folder, "Varnex.app", "Contents", "MacOS")
        os.makedirs(macos, exist_ok=True)  # a later run in the same folder builds it again
        program = os.path.join(macos, "varnex")
        shutil.copy2(self.args.varnex, program)
        frameworks = os.path.join(self.folder, "Varnex.app", "Contents", "Frameworks")
        os.makedirs(frameworks, exist_ok=True)
        # The modules beside the updater's in the build folder: the updater and the desktop backend.
        for module in ("libvarnex-updater.so", "libvarnex-desktop.so"):
            shutil.copy2(os.path.join(os.path.dirname(self.args.updater_module), module), frameworks)
        engine = os.path.join(macos, "varnex-engine")
        with open(engine, "w") as out:
            out.write('#!/bin/sh\n%s%s"%s" "%s" "$@"\n'
                      % (self.engine_prelude, "" if self.wrapper else "exec ", self.args.node,
                         self.engine))
        os.chmod(engine, 0o755)
        return program

    def reports(self):
        try:
            with open(self.report) as lines:
                return [json.loads(line) for line in lines if line.strip()]
        except FileNotFoundError:
            return []

    def wait_report(self, when, timeout=20.0):
        """Waits for the page's report named `when`; a report of a page error fails at once."""
        def probe():
            for seen in self.reports():
                check(seen.get("when") != "error", "the page failed: %s" % seen.get("error"))
                if seen.get("when") == when:
                    return seen
            check(not self.exited(), "the shell exited early:\n" + self.stderr_text())
            return None
        return wait_for("the page's %r report" % when, probe, timeout)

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
        if os.path.exists(self.log):
            with open(self.log, "rb") as text:
                out += "--- app.log ---\n" + text.read().decode(errors="replace")
        return out

    def kill(self):
        """Ends the shell and everything in its session: the engine leads a process group of its
        own, so the shell's group alone would leave it behind."""
        for pid in session_members(self.process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process.poll() is None:
            self.process.wait()


Run.current = None


def events(run, kind):
    """The page's reports of one kind of event, in the order the engine wrote them."""
    return [seen for seen in run.reports() if seen.get("event") == kind]


def recording_handler(folder, schemes):
    """The test desktop's default handler for `schemes` (its browser, its mail program): one
    program, installed in the test's XDG_DATA_HOME and chosen in its XDG_CONFIG_HOME, that
    appends its argument to a file. Gives the environment to run the shell with, and the file."""
    data, config = os.path.join(folder, "data"), os.path.join(folder, "config")
    record = os.path.join(folder, "handler-record.txt")
    os.makedirs(os.path.join(data, "applications"), exist_ok=True)
    os.makedirs(config, exist_ok=True)
    script = os.path.join(folder, "handler.sh")
    with open(script, "w") as out:
        out.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % record)
    os.chmod(script, 0o755)
    with open(os.path.join(data, "applications", "varnex-test-handler.desktop"), "w") as out:
        out.write("[Desktop Entry]\nType=Application\nName=Recording Handler\nNoDisplay=true\n"
                  "Exec=%s %%u\nMimeType=%s\n"
                  % (script, "".join("x-scheme-handler/%s;" % s for s in schemes)))
    with open(os.path.join(config, "mimeapps.list"), "w") as out:
        out.write("[Default Applications]\n" + "".join(
            "x-scheme-handler/%s=varnex-test-handler.desktop\n" % s for s in schemes))
    return {"XDG_DATA_HOME": data, "XDG_CONFIG_HOME": config}, record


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


def process_stat(pid):
    """(state, parent, group, session) of a process, or None when it does not exist."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None
    return fields[0], int(fields[1]), int(fields[2]), int(fields[3])


def all_pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def session_members(session):
    return [pid for pid in all_pids() if (process_stat(pid) or (0, 0, 0, 0))[3] == session]


def engine_gone(pid):
    """Gone or ended: an ended process whose parent has not reaped it yet is a zombie."""
    stat = process_stat(pid)
    return stat is None or stat[0] in ("Z", "X")


def environment_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as environ:
        return dict(entry.split(b"=", 1) for entry in environ.read().split(b"\0") if b"=" in entry)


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
    # The shell chose the software renderer for its web view (no GPU under Xvfb): its web
    # process has the variable, the engine does not.
    web = [pid for pid in all_pids() if (process_stat(pid) or (0, 0))[1] == run.process.pid
           and b"WEBKIT_DISABLE_DMABUF_RENDERER" in environment_of(pid)]
    check(web, "no process of the shell's has WEBKIT_DISABLE_DMABUF_RENDERER")
    check(engine["webkit"] == [], "the engine inherited %r from the shell" % engine["webkit"])
    check(engine["shellKey"] == "1", "VARNEX_SHELL_KEY is %r" % engine["shellKey"])
    if packaged:
        check(engine["loginPath"] == "1", "VARNEX_LOGIN_PATH is %r" % engine["loginPath"])
        check(engine["log"] == run.log, "VARNEX_LOG is %r, not %r" % (engine["log"], run.log))
        check(os.path.isfile(run.log), "no log file at " + run.log)
        check(not os.path.exists(os.path.join(run.home, "Library")), "the run made ~/Library")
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
    check_start_lines(run)


def check_start_lines(run):
    """A packaged run's log says what ran, of which build, and which page it showed."""
    with open(run.log, errors="replace") as log:
        logged = log.read()
    with open(os.path.join(os.path.dirname(run.args.varnex), "build-stamp.txt")) as stamp:
        commit = re.search(r"commit=(\S+)", stamp.read()).group(1)
    first = re.escape("[info] [Start] Varnex 1.41.0 (commit %s), engine " % commit)
    check(re.search(first + r"/\S+/Contents/MacOS/varnex-engine, packaged run\n", logged),
          "no start line for this build in the log:\n" + logged)
    check(re.search(r"\[info\] \[Start\] page http://127\.0\.0\.1:\d+/\S*\n", logged),
          "no line with the page's address in the log:\n" + logged)


# ---- the accessibility bus -----------------------------------------------------------------------

def Atspi():
    """The accessibility library, loaded by the cases that read the bus."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi as module
    return module


def walk(node, limit=20, depth=0):
    """`node` and the accessibles below it, at most `limit` levels down."""
    if node is None or depth > limit:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), limit, depth + 1)


def shell_tops(run):
    """The shell's top-level accessibles (windows, dialogs, menus)."""
    desktop = Atspi().get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != run.process.pid:
                continue
            for j in range(app.get_child_count()):
                top = app.get_child_at_index(j)
                if top is not None:
                    yield top
        except Exception:
            continue


def context_menu_items(run):
    """The names of the items of the shell's context menu on show (separators left out), read
    through the accessibility bus; the menu bar's own menus are not it."""
    atspi = Atspi()

    def in_menu_bar(node):
        parent = node.get_parent()
        while parent is not None:
            if parent.get_role() == atspi.Role.MENU_BAR:
                return True
            parent = parent.get_parent()
        return False

    def probe():
        for top in shell_tops(run):
            for node in walk(top):
                try:
                    if node.get_role() == atspi.Role.MENU and node.get_state_set().contains(
                            atspi.StateType.SHOWING) and not in_menu_bar(node):
                        items = [n.get_name() for n in walk(node) if n is not node and
                                 n.get_role() in (atspi.Role.MENU_ITEM, atspi.Role.MENU,
                                                  atspi.Role.CHECK_MENU_ITEM)]
                        if items:
                            return items
                except Exception:
                    continue
        return None
    return wait_for("the context menu", probe)


def dialog_of(run, what="the shell's dialog"):
    """The text and the buttons of the shell's dialog, read through the accessibility bus. Only
    the shell's top-level dialogs are walked: a web view whose page is hung would block any
    question until the bus times out."""
    atspi = Atspi()

    def probe():
        check(not run.exited(), "the shell exited before its dialog showed:\n" + run.stderr_text())
        for top in shell_tops(run):
            try:
                if top.get_role() not in (atspi.Role.ALERT, atspi.Role.DIALOG):
                    continue
                nodes = list(walk(top, limit=12))
                labels = [n.get_name() for n in nodes if n.get_role() == atspi.Role.LABEL]
                buttons = [n.get_name() for n in nodes if n.get_role() == atspi.Role.PUSH_BUTTON]
                if labels and buttons:
                    return labels, buttons
            except Exception:
                continue
        return None
    return wait_for(what + " on the accessibility bus", probe)


def case_start_failure(args, key):
    run = Run(args, packaged=True, mode="words")
    labels, buttons = dialog_of(run, "the start-failure dialog")
    log = run.log
    text = ("Varnex could not start.\n\nIts engine stopped before it was ready.\n\n"
            "The log is at " + log)
    check(text in labels, "the dialog says %r, not %r" % (labels, text))
    check(buttons == ["OK"], "the dialog's buttons are %r" % buttons)
    check(os.path.exists(run.marker), "the engine was not stopped by the end of its input")
    with open(log) as lines:
        logged = lines.read()
    check("[error] [Window] start failed: Its engine stopped before it was ready.\n" in logged,
          "the log has no start-failure line")
    engine = os.path.join(os.path.dirname(run.program), "varnex-engine")
    details = ('[error] [Window] engine %s: it printed "this is not an address", which is neither '
               'an address nor "key?"; it exited with status 0\n' % engine)
    check(details in logged, "the log does not say what the engine did:\n" + logged)
    visible_window(run, "Varnex")  # the dialog's title: no other window exists
    # Return takes the default button; Escape dismisses without a choice. Either way: status 1.
    subprocess.run(["xdotool", "key", key], check=True)
    status = run.wait_exit()
    check(status == 1, "dismissing the dialog with %s ended the shell with status %s" % (key, status))


def case_quit_while_starting(args, signum, deaf=False):
    extra = {"VARNEX_TEST_ENGINE_DEAF": "1"} if deaf else {}
    run = Run(args, packaged=False, mode="late", extra_env=extra)
    waiting = wait_for("the engine to start", lambda: run.reports() or None)[0]
    # No address will come: the quit must end the wait, stop the engine and end the run, long
    # before any bound on the wait.
    run.process.send_signal(signum)
    status = run.wait_exit(timeout=10.0)
    check(status == 0, "%s during start-up ended the shell with status %s\n%s"
          % (signal.Signals(signum).name, status, run.stderr_text()))
    if deaf:
        check(engine_gone(waiting["waiting"]), "the engine is still running after the shell exited")
    else:
        check_stopped_by_end_of_input(run, waiting["waiting"])


def case_quit_before_toolkit(args, signum):
    """The engine is launched before the toolkit loads, before the shell handles quit signals: a
    quit signal that comes then waits, and then stops the engine and ends the run as a quit during
    the wait does. The packaged varnex-engine sends it at its first step, noting first whether the
    shell had a handler for it yet (its SigCgt mask), which would make the attempt a late one."""
    for attempt in range(3):
        run = Run(args, packaged=True, mode="late", engine_prelude=(
            'caught=$(sed -n "s/^SigCgt:[[:space:]]*//p" /proc/$PPID/status)\n'
            '[ $(( 0x$caught >> %d & 1 )) = 1 ] && echo caught > "$VARNEX_TEST_GO.caught"\n'
            'kill -%d $PPID\n' % (signum - 1, signum)))
        waiting = wait_for("the engine to start", lambda: run.reports() or None)[0]
        status = run.wait_exit(timeout=10.0)
        check(status == 0, "%s before the shell handled it ended the shell with status %s\n%s"
              % (signal.Signals(signum).name, status, run.stderr_text()))
        check_stopped_by_end_of_input(run, waiting["waiting"])
        if not os.path.exists(run.go + ".caught"):
            return
        run.kill()
        shutil.rmtree(run.folder, ignore_errors=True)
    raise Failure("the shell handled the signal before the engine's first step in every attempt")


def case_start_failure_quit(args):
    """A development run has no log: the details go to standard error. A quit while the dialog is
    up ends the run as the dialog would, with status 1."""
    run = Run(args, packaged=False, mode="words")
    dialog_of(run, "the start-failure dialog")
    details = ('[error] [Window] engine %s %s: it printed "this is not an address", which is '
               'neither an address nor "key?"; it exited with status 0\n' % (args.node, run.engine))
    check(details in run.stderr_text(), "standard error does not say what the engine did:\n"
          + run.stderr_text())
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 1, "SIGTERM with the start-failure dialog up ended the shell with status %s"
          % status)


def case_wrapper_engine(args):
    """A packaged varnex-engine that runs the real engine as its child, and a real engine deaf to
    the end of its input: the stop must not leave it serving after the shell has gone."""
    run = Run(args, packaged=True, wrapper=True, extra_env={"VARNEX_TEST_ENGINE_DEAF": "1"})
    window = visible_window(run, "Varnex")
    real = wait_for("the page's report", lambda: run.reports() or None)[0]["engine"]["pid"]
    check(process_stat(real)[2] != process_stat(run.process.pid)[2],
          "the engine shares the shell's process group")
    subprocess.run([args.x_window, "close", window], check=True)
    status = run.wait_exit()
    check(status == 0, "closing the window ended the shell with status %s" % status)
    check(engine_gone(real), "the real engine is still running after the shell exited")


def make_window_state(kind, state_file, victim):
    """Puts something other than the shell's own state file at its name."""
    if kind == "fifo":
        os.mkfifo(state_file)  # no writer: a blocking open would never return
    elif kind == "folder":
        os.makedirs(os.path.join(state_file, "inside"))
    elif kind == "dev-zero":
        os.symlink("/dev/zero", state_file)  # endless bytes for a reader without a cap
    elif kind == "link":
        # A well-formed state behind a link: it must be neither used nor written through.
        with open(victim, "w") as out:
            out.write('{"main": {"width": 700, "height": 500}}\n')
        os.symlink(victim, state_file)


def case_window_state(args, kind):
    """A FIFO, a folder or a link at the window-state file's name: the window still opens at its
    first-run size, one [Window] line says why the saved state was ignored, and the save at exit
    replaces a FIFO or link by a regular file without writing through it."""
    folder = tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
    config = os.path.join(folder, "home", ".config")
    state_dir = os.path.join(config, "app.varnex.desktop")
    os.makedirs(state_dir)
    state_file = os.path.join(state_dir, "window-state.json")
    victim = os.path.join(folder, "victim.json")
    make_window_state(kind, state_file, victim)
    victim_before = open(victim).read() if os.path.exists(victim) else None

    run = Run(args, packaged=False, folder=folder, extra_env={"XDG_CONFIG_HOME": config})
    check_window_and_page(run, packaged=False)  # the first-run size: nothing was taken from it
    check("[error] [Window] ignoring the saved window state: " + state_file in run.stderr_text(),
          "no [Window] line about the ignored state")
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s" % status)

    if kind == "folder":
        check(os.path.isdir(os.path.join(state_file, "inside")), "the folder was changed")
        check("[error] [Window] could not save the window state: " in run.stderr_text(),
              "no [Window] line about the failed save")
    else:
        check(not os.path.islink(state_file) and os.path.isfile(state_file),
              "the save did not replace the %s with a regular file" % kind)
        with open(state_file) as saved:
            check("main" in json.load(saved), "the saved state has no entry for the window")
    if victim_before is not None:
        check(open(victim).read() == victim_before, "the link's target was written to")


def case_relative_home(args):
    """HOME, XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_DATA_HOME relative to the working folder:
    each is taken from the working folder, by the shell and by the libraries it uses, so the
    window state, the log (the engine's VARNEX_LOG, absolute) and the web data go under those
    folders, and nothing under the home folder's defaults."""
    folder = tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
    log = os.path.join(folder, "state", "app.varnex.desktop", "logs", "app.log")
    run = Run(args, packaged=True, folder=folder, cwd=folder, log=log,
              extra_env={"HOME": "./home/", "XDG_CONFIG_HOME": "config", "XDG_STATE_HOME": "state",
                         "XDG_DATA_HOME": "data"})
    check_window_and_page(run, packaged=True)
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s" % status)
    state = os.path.join(folder, "config", "app.varnex.desktop", "window-state.json")
    check(os.path.isfile(state), "no window state at " + state)
    check(os.path.isdir(os.path.join(folder, "data", "Varnex")), "no web data under data/")
    for default in (".config", ".local"):
        check(not os.path.exists(os.path.join(run.home, default)),
              "the home folder's %s was used" % default)


def case_log_in_xdg_state(args):
    """XDG_STATE_HOME names the log's base folder: the log is there, and nothing is made in its
    default place or in ~/Library."""
    folder = tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
    state = os.path.join(folder, "xdg-state")
    run = Run(args, packaged=True, folder=folder, extra_env={"XDG_STATE_HOME": state},
              log=os.path.join(state, "app.varnex.desktop", "logs", "app.log"))
    check_window_and_page(run, packaged=True)
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s" % status)
    check(not os.path.exists(os.path.join(run.home, ".local", "state")),
          "the run made the default state folder")


CASES = {
    "relative-home": case_relative_home,
    "log-in-xdg-state": case_log_in_xdg_state,
    "window-state-fifo": lambda args: case_window_state(args, "fifo"),
    "window-state-folder": lambda args: case_window_state(args, "folder"),
    "window-state-dev-zero": lambda args: case_window_state(args, "dev-zero"),
    "window-state-link": lambda args: case_window_state(args, "link"),
    "quit-while-starting-term": lambda args: case_quit_while_starting(args, signal.SIGTERM),
    "quit-while-starting-int": lambda args: case_quit_while_starting(args, signal.SIGINT),
    "quit-while-starting-hup": lambda args: case_quit_while_starting(args, signal.SIGHUP),
    "quit-while-starting-deaf": lambda args: case_quit_while_starting(args, signal.SIGTERM,
                                                                      deaf=True),
    "start-failure-quit": case_start_failure_quit,
    "quit-before-toolkit-term": lambda args: case_quit_before_toolkit(args, signal.SIGTERM),
    "quit-before-toolkit-hup": lambda args: case_quit_before_toolkit(args, signal.SIGHUP),
    "wrapper-engine": case_wrapper_engine,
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
