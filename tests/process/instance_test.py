#!/usr/bin/python3
"""The single-instance guard with real shell processes under Xvfb (no window manager) and a real
session bus: a packaged copy hands later launches over to itself; development runs do not.
Engines are counted by the {"started": pid} lines the event engine writes as it starts.

Focus is read two ways: the X input focus (xdotool getwindowfocus) and the page's own focus
events. With no window manager nothing else moves the focus, so after a drag-source window has
taken it, only the shell's answer to the second launch can give it back.

usage: instance_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                        --drag-source PATH --scratch DIR
"""
import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DESKTOP = os.path.join(os.path.dirname(HERE), "desktop")
sys.path.insert(0, DESKTOP)
from shell_test import (SHELL_OPTIONS, Run, check, run_case, shell_report,  # noqa: E402
                        visible_window, wait_for)

EVENT_ENGINE = os.path.join(DESKTOP, "engines", "event_engine.js")
started = []  # every process a case started, ended at the end whatever happened


def launch(run, cwd=None):
    """Another launch of the run's program, with its environment and new arguments."""
    process = subprocess.Popen([run.program, "other", "--flag"], env=run.env, cwd=cwd,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, start_new_session=True)
    started.append(process)
    return process


def new_run(args, packaged, **options):
    run = Run(args, packaged=packaged, **options)
    started.append(run.process)
    return run


def engines(run):
    return [r["started"] for r in run.reports() if "started" in r]


def page_focus(run):
    events = sorted((r for r in run.reports() if "focus" in r), key=lambda r: r["seq"])
    return events[-1]["focus"] if events else None


def x_focus():
    return subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()


def ends_quickly(process, what):
    """A hand-over: the launch ends by itself with status 0 and says nothing."""
    wait_for(what + " to exit", lambda: process.poll() is not None, timeout=10)
    output = process.stdout.read()
    check(process.returncode == 0, "%s ended with status %s: %s" % (what, process.returncode, output))
    check(output.strip() == "", "%s wrote %r" % (what, output))


def log_text(run):
    with open(run.log) as text:
        return text.read()


def windows_of(pid):
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                            "^Varnex$"], capture_output=True, text=True)
    return found.stdout.split()


def case_second_launch(args):
    run = new_run(args, packaged=True, engine=EVENT_ENGINE)
    window = visible_window(run, "Varnex")
    wait_for("the page to load", lambda: [r for r in run.reports() if "loaded" in r] or None)
    wait_for("the shell's window to have the focus", lambda: x_focus() == window)

    # Another window takes the focus; the page sees it go.
    thief = subprocess.Popen([args.drag_source, "1600", "900", run.folder], stdout=subprocess.PIPE,
                             text=True, start_new_session=True)
    started.append(thief)
    check(thief.stdout.readline().strip() == "ready", "the other window did not start")
    wait_for("the focus to leave the shell", lambda: x_focus() != window or None)
    wait_for("the page to see the blur", lambda: page_focus(run) is False)
    log_before = log_text(run)

    second = launch(run, cwd="/")
    ends_quickly(second, "the second launch")
    wait_for("the shell's window to take the focus back", lambda: x_focus() == window)
    wait_for("the page to see the focus", lambda: page_focus(run) is True)
    check(len(engines(run)) == 1, "engines started: %r" % engines(run))
    check(windows_of(run.process.pid) == [window], "the first copy's windows: %r"
          % windows_of(run.process.pid))
    check(log_text(run) == log_before, "the log changed: %r" % log_text(run)[len(log_before):])
    check(not run.exited(), "the first copy exited")

    # Its exit gives the name back: the next launch is a first copy of its own.
    run.process.send_signal(signal.SIGTERM)
    check(run.wait_exit() == 0, "the first copy's exit status is %s" % run.process.returncode)
    following = new_run(args, packaged=True, engine=EVENT_ENGINE)
    visible_window(following, "Varnex")
    check(len(engines(following)) == 1, "the next launch started %r" % engines(following))


def case_while_starting(args):
    # The first copy's setup hook blocks its loop until the engine is told to go.
    run = new_run(args, packaged=True, mode="late")
    wait_for("the engine to start", lambda: run.reports() or None)
    second = launch(run)
    ends_quickly(second, "a launch while the first waits for its engine")
    open(run.go, "w").close()
    wait_for("the page's report", lambda: [r for r in run.reports() if "href" in r] or None)
    check(len([r for r in run.reports() if "waiting" in r]) == 1, "more than one engine started")
    visible_window(run, "Varnex")
    # xdotool's listing can miss a window that is being mapped on a loaded machine: ask until the
    # answer is one window; a second window would stay and fail the wait.
    wait_for("the first copy to have one window", lambda: len(windows_of(run.process.pid)) == 1)


def case_ten_at_once(args):
    run = new_run(args, packaged=True, engine=EVENT_ENGINE)
    others = [launch(run) for _ in range(9)]
    copies = [run.process] + others
    # Nine hand over and end; one stays.
    wait_for("nine of ten copies to exit",
             lambda: sum(p.poll() is not None for p in copies) >= 9, timeout=20)
    ended = [p for p in copies if p.poll() is not None]
    check(all(p.returncode == 0 for p in ended), "statuses: %r" % [p.returncode for p in ended])
    survivor = next(p for p in copies if p.poll() is None)
    wait_for("the window", lambda: windows_of(survivor.pid) or None)
    wait_for("the page to load", lambda: [r for r in run.reports() if "loaded" in r] or None)
    check(len(engines(run)) == 1, "engines started: %r" % engines(run))
    check(len(windows_of(survivor.pid)) == 1, "windows: %r" % windows_of(survivor.pid))
    check(sum(p.poll() is None for p in copies) == 1, "more than one copy is running")


def case_after_kill(args):
    run = new_run(args, packaged=True, engine=EVENT_ENGINE)
    visible_window(run, "Varnex")
    run.kill()  # SIGKILL to the shell and its engine: nothing releases the name but the bus
    following = new_run(args, packaged=True, engine=EVENT_ENGINE)
    visible_window(following, "Varnex")
    wait_for("the new copy's page", lambda: [r for r in following.reports() if "loaded" in r]
             or None)
    check(len(engines(following)) == 1, "the new copy started %r" % engines(following))


def case_development_side_by_side(args):
    first = new_run(args, packaged=False, engine=EVENT_ENGINE)
    second = new_run(args, packaged=False, engine=EVENT_ENGINE)
    for run in (first, second):
        visible_window(run, "Varnex")
        wait_for("an engine", lambda: engines(run) or None)
    check(not first.exited() and not second.exited(), "a development copy exited")


CASES = {
    "instance-second-launch": case_second_launch,
    "instance-while-starting": case_while_starting,
    "instance-ten-at-once": case_ten_at_once,
    "instance-after-kill": case_after_kill,
    "instance-development": case_development_side_by_side,
}


def end_all():
    for process in started:
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()


def main():
    return run_case(CASES, SHELL_OPTIONS + ("--drag-source",),
                    report=lambda run: shell_report(run, with_reports=True),
                    end=lambda run: end_all(), keep_folder=True)


if __name__ == "__main__":
    sys.exit(main())
