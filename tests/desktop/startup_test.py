#!/usr/bin/python3
"""Desktop tests of a packaged copy's start and its log: a copy that cannot open a display says
so on the terminal and keeps the last good run's log, however often it is tried; and every line
the shell writes into app.log carries its time and level.

usage: startup_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                       --scratch DIR
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import SHELL_OPTIONS, Run, check, dialog_of, run_case  # noqa: E402

FLOOD_ENGINE = os.path.join(HERE, "engines", "flood_engine.js")
PYTHON_ENGINE = os.path.join(HERE, "..", "..", "examples", "python-engine", "varnex-engine")
STAMPED = re.compile(r"^\d{4,}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(info|error)\] ")
GOOD_RUN = "2027-01-01 10:00:00.000 [info] [Window] the last good run\n"
RUN_BEFORE = "2026-12-31 10:00:00.000 [info] [Window] the run before it\n"


class Attempt(Run):
    """A packaged run that may start again from the bundle of an earlier one in its folder."""

    def make_bundle(self):
        program = os.path.join(self.folder, "Varnex.app", "Contents", "MacOS", "varnex")
        return program if os.path.exists(program) else Run.make_bundle(self)


def read(path):
    with open(path, errors="replace") as text:
        return text.read()


def case_no_display(args, python_engine):
    """Without DISPLAY and WAYLAND_DISPLAY, twice: each attempt ends with status 101 and a stamped
    "could not build the app" line on the terminal; app.log keeps the last good run and gains
    both attempts, app.old.log is untouched; the engine launched early saw its input end and
    ended by itself, with no broken pipe."""
    folder = tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
    logs = os.path.join(folder, "home", ".local", "state", "app.varnex.desktop", "logs")
    os.makedirs(logs)
    with open(os.path.join(logs, "app.log"), "w") as log:
        log.write(GOOD_RUN)
    with open(os.path.join(logs, "app.old.log"), "w") as log:
        log.write(RUN_BEFORE)
    prelude = 'exec python3 "%s" "$@"\n' % PYTHON_ENGINE if python_engine else ""
    for attempt in (1, 2):
        run = Attempt(args, packaged=True, folder=folder, engine_prelude=prelude,
                      extra_env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
        status = run.wait_exit()
        check(status == 101, "attempt %d ended with status %s" % (attempt, status))
        terminal = read(run.stderr_path)
        failures = [line for line in terminal.splitlines() if "could not build the app" in line]
        check(len(failures) == 1 and STAMPED.match(failures[0])
              and "[error] could not build the app: " in failures[0],
              "attempt %d: the terminal shows no stamped failure line:\n%s" % (attempt, terminal))
        if not python_engine:
            check(os.path.exists(run.marker),
                  "attempt %d: the engine did not see the end of its input" % attempt)
    app_log = read(os.path.join(logs, "app.log"))
    check(app_log.startswith(GOOD_RUN), "the last good run's log was lost:\n" + app_log)
    check(app_log.count("[error] could not build the app: ") == 2,
          "app.log does not hold both attempts' failure lines:\n" + app_log)
    check(read(os.path.join(logs, "app.old.log")) == RUN_BEFORE, "app.old.log was changed")
    if not python_engine:  # the test engine writes nothing of its own: every line is the shell's
        unstamped = [line for line in app_log.splitlines() if not STAMPED.match(line)]
        check(not unstamped, "lines without time or level in app.log:\n" + "\n".join(unstamped))
    for broken in ("EPIPE", "Broken pipe", "BrokenPipeError", "Traceback"):
        check(broken not in app_log and broken not in terminal,
              "the engine did not end in order (%s):\n%s" % (broken, app_log))
    check(sorted(os.listdir(logs)) == ["app.log", "app.old.log"],
          "the log folder holds %r" % os.listdir(logs))


def case_every_line_stamped(args):
    """A packaged run whose engine breaks the contract: every line of app.log is stamped (the
    engine here writes nothing of its own), the shell's failure texts among them. (A toolkit
    message provoked through the environment would reach WebKit's own processes too, which write
    to the same file in their own way; GLib's messages in the shell are the backend test's.)"""
    run = Run(args, packaged=True, mode="words")
    dialog_of(run, "the start-failure dialog")
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 1, "SIGTERM with the start-failure dialog up ended the shell with status %s"
          % status)
    log = read(run.log)
    lines = log.splitlines()
    unstamped = [line for line in lines if not STAMPED.match(line)]
    check(not unstamped, "lines without time or level in app.log:\n" + "\n".join(unstamped))
    for wanted in ("[error] [Window] start failed: Its engine stopped before it was ready.",
                   "[error] [Window] engine "):
        check(any(wanted in line for line in lines), "app.log has no %r line:\n%s" % (wanted, log))


def case_own_options(args):
    """Only the exact first argument --version or --help is the shell's own: it prints and exits
    0 before any engine or log. Anything else goes to the engine, and a development run without
    an engine (VARNEX_ENGINE set but empty counts as unset) stops with status 101 and the stamped
    line that says which variable to set."""
    folder = tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
    macos = os.path.join(folder, "Varnex.app", "Contents", "MacOS")
    os.makedirs(macos)
    packaged = os.path.join(macos, "varnex")
    shutil.copy2(args.varnex, packaged)
    started = os.path.join(folder, "engine-started")
    with open(os.path.join(macos, "varnex-engine"), "w") as engine:
        engine.write('#!/bin/sh\ntouch "%s"\n' % started)
    os.chmod(os.path.join(macos, "varnex-engine"), 0o755)
    env = {name: value for name, value in os.environ.items()
           if name not in ("VARNEX_ENGINE", "VARNEX_CLI", "VARNEX_NODE")}
    env["HOME"] = os.path.join(folder, "home")
    version = subprocess.run([args.varnex, "--version"], capture_output=True, text=True,
                             env=env).stdout.strip()
    check(re.fullmatch(r"Varnex \d+\.\d+\.\d+\S*", version), "--version printed %r" % version)
    missing = "[error] set VARNEX_ENGINE or VARNEX_CLI: environment variable not found"
    cases = [
        # program, arguments, extra environment, status, standard output, standard error
        (args.varnex, ["--version"], {}, 0, version + "\n", ""),
        (args.varnex, ["--version", "more"], {}, 0, version + "\n", ""),
        (packaged, ["--version"], {}, 0, version + "\n", ""),
        (args.varnex, ["--help"], {}, 0, "usage: ", ""),
        (packaged, ["--help"], {}, 0, "usage: ", ""),
        (args.varnex, ["app", "--version"], {}, 101, "", missing),
        (args.varnex, ["--versions"], {}, 101, "", missing),
        (args.varnex, ["-version"], {}, 101, "", missing),
        (args.varnex, [], {"VARNEX_ENGINE": ""}, 101, "", missing),
        (args.varnex, [], {"VARNEX_ENGINE": "", "VARNEX_CLI": ""}, 101, "",
         "[error] set VARNEX_ENGINE or VARNEX_CLI: environment variable was empty"),
    ]
    for program, arguments, extra, status, out, err in cases:
        what = "%s %s with %r" % (os.path.basename(os.path.dirname(program)), arguments, extra)
        done = subprocess.run([program] + arguments, capture_output=True, text=True,
                              env=dict(env, **extra), stdin=subprocess.DEVNULL, timeout=20)
        check(done.returncode == status, "%s: status %s\n%s" % (what, done.returncode, done.stderr))
        check(done.stdout.startswith(out) and (out or not done.stdout),
              "%s printed %r" % (what, done.stdout))
        if err:
            lines = done.stderr.splitlines()
            check(len(lines) == 1 and STAMPED.match(lines[0]) and err in lines[0],
                  "%s: standard error %r" % (what, done.stderr))
        else:
            check(done.stderr == "", "%s: standard error %r" % (what, done.stderr))
    check(not os.path.exists(started), "an engine was started")
    check(not os.path.exists(os.path.join(folder, "home")), "something was made in the home")


def case_window_flood(args):
    """A page that asks for 5,000 new windows without a gesture, each for its own address: the log
    shows the refusal a few times and a count for the rest, and every request is counted."""
    run = Run(args, packaged=True, engine=FLOOD_ENGINE, extra_env={"VARNEX_TEST_FLOOD": "5000"})
    run.wait_report("flooded", timeout=40)
    run.process.send_signal(signal.SIGTERM)  # the page asks nothing: the quit goes ahead
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s" % status)
    log = read(run.log)
    refusals = [line for line in log.splitlines() if "] [Window] refused a new window for " in line]
    check(refusals and all(line.endswith(": not asked for by the user")
                           or re.search(r"\(repeated \d+ more times in [\d.]+ s\)$", line)
                           for line in refusals), "unexpected refusal lines:\n" + log)
    written = [line for line in refusals if "(repeated " not in line]
    counted = sum(int(re.search(r"\(repeated (\d+) more times", line).group(1))
                  for line in refusals if "(repeated " in line)
    check(len(written) <= 3, "%d refusals written as given:\n%s" % (len(written), log[:4000]))
    check(len(written) + counted == 5000,
          "%d written and %d counted of 5000 refusals:\n%s" % (len(written), counted, log))
    check(len(log) < 16384, "the log grew to %d bytes" % len(log))


CASES = {
    "window-flood": case_window_flood,
    "own-options": case_own_options,
    "no-display": lambda args: case_no_display(args, python_engine=False),
    "no-display-python-engine": lambda args: case_no_display(args, python_engine=True),
    "every-line-stamped": case_every_line_stamped,
}

if __name__ == "__main__":
    sys.exit(run_case(CASES, SHELL_OPTIONS))
