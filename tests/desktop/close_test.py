#!/usr/bin/python3
"""Desktop tests of closing: the menu's keys, the window manager's close button, the system's
quit signal and the not-responding dialog, each in a real window with a page that reports what
it saw (tests/desktop/engines/close_engine.js).

usage: close_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                     --scratch DIR
"""
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import (SHELL_OPTIONS, Run, check, check_stopped_by_end_of_input,  # noqa: E402
                        dialog_of, events, run_case, shell_report, visible_window, wait_for)

ENGINE = os.path.join(HERE, "engines", "close_engine.js")
BUDGET_SECONDS = 50


def start(args, mode):
    run = Run(args, packaged=False, mode=mode, engine=ENGINE)
    window = visible_window(run, "Varnex")
    loaded = wait_for("the page to load", lambda: events(run, "loaded") or None)[0]
    return run, window, loaded["pid"]


def requests_seen(run, count):
    """Waits until the page has seen `count` close requests."""
    return wait_for("close request %d to reach the page" % count,
                    lambda: len(events(run, "close-request")) >= count or None)


def give_answer(run, close):
    """Hands the page's waiting listener its answer, and returns at once."""
    with open(run.go + ".tmp", "w") as out:
        out.write("true" if close else "false")
    os.rename(run.go + ".tmp", run.go)


def answer(run, close, count):
    """Gives the page's waiting listener its answer; for a refusal, waits until close_answer
    resolved (an allowed close takes the page away before it can report)."""
    give_answer(run, close)
    if close:
        return None
    done = wait_for("the page's answer %d" % count,
                    lambda: len(events(run, "answered")) >= count or None)
    check(events(run, "answered")[count - 1]["result"] is None,
          "close_answer resolved with %r" % events(run, "answered")[count - 1])
    return done


def still_open(run, window, what):
    """After a refused close: the shell runs and its window is still mapped."""
    # The refusal has been carried out once close_answer resolved; a round trip to the page
    # (a menu key or a new request) is the tests' proof that the loop moved on.
    check(not run.exited(), "%s ended the shell:\n%s" % (what, run.stderr_text()))
    check(visible_window(run, "Varnex") == window, "%s replaced the window" % what)


def normal_exit(run, engine_pid, what):
    status = run.wait_exit()
    check(status == 0, "%s ended the shell with status %s\n%s" % (what, status, run.stderr_text()))
    check_stopped_by_end_of_input(run, engine_pid)


def key(chord):
    subprocess.run(["xdotool", "key", "--clearmodifiers", chord], check=True)


# ---- cases ---------------------------------------------------------------------------------------

def case_keys(args):
    run, window, engine_pid = start(args, "ask")
    # Put the keyboard focus into the web view: the accelerators must work from there.
    subprocess.run(["xdotool", "mousemove", "--window", window, "700", "400", "click", "1"],
                   check=True)
    key("ctrl+q")
    requests_seen(run, 1)
    answer(run, False, 1)
    still_open(run, window, "Ctrl+Q refused by the page")

    key("ctrl+w")
    wait_for("tab.close", lambda: events(run, "menu-bar") or None)
    key("ctrl+k")
    menu = wait_for("search.open", lambda: len(events(run, "menu-bar")) >= 2 and events(run, "menu-bar"))
    check([seen["detail"] for seen in menu] == ["tab.close", "search.open"],
          "the page's menu events are %r" % menu)
    check(len(events(run, "close-request")) == 1, "Ctrl+W or Ctrl+K asked the page to close")
    still_open(run, window, "Ctrl+W")

    key("ctrl+shift+w")
    requests_seen(run, 2)
    check(not run.exited(), "Ctrl+Shift+W quit before the page answered")
    answer(run, True, 2)
    normal_exit(run, engine_pid, "Ctrl+Shift+W allowed by the page")


def case_close_button(args):
    run, window, engine_pid = start(args, "ask")
    subprocess.run([args.x_window, "close", window], check=True)
    requests_seen(run, 1)
    check(events(run, "close-request")[0]["cancelable"], "the close event is not cancelable")
    answer(run, False, 1)
    # A second request proves the refusal was carried out and the window kept.
    subprocess.run([args.x_window, "close", window], check=True)
    requests_seen(run, 2)
    still_open(run, window, "the close button refused by the page")
    answer(run, True, 2)
    normal_exit(run, engine_pid, "the close button allowed by the page")


def case_sigterm(args):
    run, window, engine_pid = start(args, "ask")
    run.process.send_signal(signal.SIGTERM)
    requests_seen(run, 1)
    answer(run, False, 1)
    run.process.send_signal(signal.SIGTERM)
    requests_seen(run, 2)
    still_open(run, window, "SIGTERM refused by the page")
    # The quit asked by the second signal is owed; a third cancels itself and asks the page again.
    run.process.send_signal(signal.SIGTERM)
    requests_seen(run, 3)
    check(not run.exited(), "a SIGTERM while a quit was owed ended the shell")
    answer(run, True, 2)
    normal_exit(run, engine_pid, "SIGTERM allowed by the page")
    check(len(events(run, "close-request")) == 3, "the page saw %d close requests, not 3"
          % len(events(run, "close-request")))


def case_not_responding(args):
    run, window, engine_pid = start(args, "hang")
    texts = wait_for("the close texts", lambda: events(run, "texts") or None)[0]
    check("error" not in texts, "close_texts was refused: %r" % texts)
    subprocess.run([args.x_window, "close", window], check=True)
    asked = requests_seen(run, 1) and time.time()
    labels, buttons = dialog_of(run, "the not-responding dialog")
    shown = time.time() - asked
    check("The page is not answering." in labels, "the dialog says %r" % labels)
    check(buttons == ["Close anyway", "Keep waiting"], "the dialog's buttons are %r" % buttons)
    check(shown >= 4.5, "the dialog showed %.1f s after the request, before the 5 s wait" % shown)
    check(not run.exited() and visible_window(run, "Varnex"), "the window went while asking")
    # Return takes the default button, the first: close.
    key("Return")
    normal_exit(run, engine_pid, "closing a hung page from the dialog")


def case_hung_without_texts(args):
    run, window, engine_pid = start(args, "hang-bare")
    run.process.send_signal(signal.SIGTERM)
    asked = requests_seen(run, 1) and time.time()
    normal_exit(run, engine_pid, "SIGTERM to a hung page without texts")
    waited = time.time() - asked
    check(waited >= 4.5, "the hung page's window closed %.1f s after the request" % waited)


CASES = {
    "close-keys": case_keys,
    "close-button": case_close_button,
    "close-sigterm": case_sigterm,
    "close-not-responding": case_not_responding,
    "close-hung-without-texts": case_hung_without_texts,
}


def main():
    return run_case(CASES, SHELL_OPTIONS,
                    report=lambda run: shell_report(run, with_reports=True))


if __name__ == "__main__":
    sys.exit(main())
