#!/usr/bin/python3
"""Desktop tests of the page bridge and the window's rights in a real web view, and of the window
state across restarts. Same arguments as shell_test.py.

usage: bridge_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                      --scratch DIR
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import (SHELL_OPTIONS, Run, check, run_case,  # noqa: E402
                        visible_window, wait_for)

ENGINE = os.path.join(HERE, "engines", "two_origin_engine.js")
BUDGET_SECONDS = 80
BUNDLE_ID = "app.varnex.desktop"
VERSION = "1.41.0"



def refused(outcome, prefix):
    return not outcome["ok"] and outcome["error"].startswith(prefix)


# ---- the page bridge -----------------------------------------------------------------------------

def check_top_page_calls(first):
    calls = first["calls"]
    expect = {
        'update_state null': lambda o: o == {"ok": True, "value": {"status": "off"}},
        'close_texts {"message":"close top","close":"Close","wait":"Wait"}':
            lambda o: o == {"ok": True, "value": None},
        'close_texts {"message":1,"close":"Close","wait":"Wait"}':
            lambda o: refused(o, "invalid arguments: "),
        'clipboard.read_text {}': lambda o: o["ok"] and (o["value"] is None or
                                                         isinstance(o["value"], str)),
        'window.toggle_maximize {}': lambda o: o == {"ok": True, "value": None},
        # Never granted: refused before the arguments are looked at.
        'clipboard.write_text {"text":"x"}':
            lambda o: o["error"] == "not allowed: clipboard.write_text" and not o["ok"],
        'clipboard.write_text 42': lambda o: refused(o, "not allowed: "),
        'clipboard.write_text null': lambda o: refused(o, "not allowed: "),
        'no_such_command {}': lambda o: not o["ok"] and o["error"] == "unknown command: no_such_command",
        # Granted, with arguments of the wrong shape.
        'clipboard.read_text 42': lambda o: refused(o, "invalid arguments: "),
        'window.toggle_maximize "x"': lambda o: refused(o, "invalid arguments: "),
        'window.toggle_maximize {"wrong":{"deep":[1,2]}}': lambda o: o == {"ok": True, "value": None},
        'unserialisable': lambda o: refused(o, "invalid arguments: "),
        # The running app, from its record.
        'app.info null': lambda o: o == {"ok": True, "value": {
            "name": "Varnex", "id": BUNDLE_ID, "version": VERSION}},
    }
    check(sorted(calls) == sorted(expect), "the page made the calls %r" % sorted(calls))
    wrong = {name: calls[name] for name, good in expect.items() if not good(calls[name])}
    check(not wrong, "wrong answers: %s" % json.dumps(wrong))

    answers = {"update_state": {"ok": True, "value": {"status": "off"}},
               "close_texts": {"ok": True, "value": None}}
    for call in first["many"]:
        outcome = call["outcome"]
        if call["kind"] == "clipboard.write_text":
            check(refused(outcome, "not allowed: clipboard.write_text"),
                  "a concurrent clipboard.write_text got %r" % outcome)
        else:
            check(outcome == answers[call["kind"]],
                  "a concurrent %s got %r" % (call["kind"], outcome))
    check(len(first["many"]) == 60, "only %d concurrent calls came back" % len(first["many"]))


SETTLED = {
    "a megabyte name": "invalid arguments: the command name is longer than 256 bytes",
    "a name that is no string": "invalid arguments: the command name is not a string",
    "a name of 257 characters": "invalid arguments: the command name is longer than 256 bytes",
    "unserialisable, never granted": "not allowed: clipboard.write_text",
    "cyclic, never granted": "not allowed: clipboard.write_text",
    "a throwing toJSON, never granted": "not allowed: clipboard.write_text",
    "unserialisable, unknown": "unknown command: no_such_command",
    "cyclic, granted": "invalid arguments: the arguments cannot be sent: ",
    "no JSON form, granted": "invalid arguments: the arguments have no JSON form",
    "too large, never granted": "not allowed: clipboard.write_text",
    "too large, granted": "invalid arguments: the call is larger than 16777216 bytes",
    "not an object, shell": "invalid arguments: command close_answer: takes an object",
    "not an object, platform": "invalid arguments: command window.toggle_maximize: takes an object",
    "missing key": "invalid arguments: command close_answer: missing required key close",
    "wrong type, shell": "invalid arguments: command close_answer: key close must be a boolean",
    "wrong type, platform": "invalid arguments: command dialog.open: key multiple must be a boolean",
    "large, first": None,
    "large, second": None,
    "large beyond the budget, never granted": "not allowed: clipboard.write_text",
    "large beyond the budget": "invalid arguments: too many large calls in flight",
}


def check_every_call_settles(first):
    settled = first["settled"]
    check(sorted(settled) == sorted(SETTLED), "the page made the calls %r" % sorted(settled))
    # None: answered with null. A refusal that ends in ": " is a prefix (the rest is the page's
    # own reason).
    def right(outcome, error):
        if error is None:
            return outcome == {"ok": True, "value": None}
        if outcome.get("ok") is not False:
            return False
        return (outcome["error"].startswith(error) if error.endswith(": ")
                else outcome["error"] == error)
    wrong = {name: settled[name] for name, error in SETTLED.items()
             if not right(settled[name], error)}
    check(not wrong, "wrong answers: %s" % json.dumps(wrong))


def check_frames(first):
    check(first["api"] == "object", "the top page has no window.varnex")
    # The page API writes its document's origin and a line feed before the call.
    origin, _, call = first["replay"].partition("\n")
    page = urllib.parse.urlsplit(first["href"])
    check(origin == "%s://%s" % (page.scheme, page.netloc)
          and json.loads(call)["command"] == "update_state",
          "the replayed text is %r" % first["replay"])
    for frame in first["frames"]:
        name = frame["frame"]
        check(frame["api"] == "undefined", "the %s frame has window.varnex" % name)
        for attempt in ("parentApi", "parentDocument", "parentForged"):
            check(frame[attempt].startswith("threw "),
                  "the %s frame's %s attempt was not stopped: %s" % (name, attempt, frame[attempt]))
        check(frame["handler"] == "absent", "the %s frame sees the bridge's handler" % name)
        check(frame["replies"] == 0, "the %s frame got %d answers" % (name, frame["replies"]))
    origins = [frame["origin"] for frame in first["frames"]]
    check(origins[0].startswith("http://127.0.0.1:") and origins[0] not in first["href"],
          "the cross-origin frame's origin is %r" % origins[0])
    check(origins[1] == "null", "the sandboxed frame's origin is %r, not opaque" % origins[1])
    # The top document saw only its own calls go out and only their answers come back.
    foreign = first["foreign"]
    check(foreign["invokes"] == [] and foreign["replies"] == [],
          "calls or answers that the top page did not make crossed it: %r" % foreign)
    check(foreign["repliesCount"] == foreign["invokesCount"],
          "%d calls went out but %d answers came back"
          % (foreign["invokesCount"], foreign["repliesCount"]))
    check(first["fence"] == {"ok": True, "value": {"status": "off"}},
          "the call after the frames' attempts got %r" % first["fence"])


def case_bridge(args):
    run = Run(args, packaged=False, mode="bridge", engine=ENGINE)
    first = run.wait_report("first")
    check_top_page_calls(first)
    check_frames(first)
    check_every_call_settles(run.wait_report("settled"))

    # The old page's dialog outlived it: close it, and its answer must go nowhere.
    reloaded = run.wait_report("reloaded")
    check(reloaded["first"] == {"ok": True, "value": {"status": "off"}},
          "after the reload update_state got %r" % reloaded["first"])
    dialog = visible_window(run, "Stale")
    subprocess.run([args.x_window, "close", dialog], check=True)
    wait_for("the dialog to close", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Stale$"],
        capture_output=True).returncode != 0)
    open(run.go, "w").close()
    after = run.wait_report("after-dialog")
    check(after["fence"] == {"ok": True, "value": None}, "close_texts got %r" % after["fence"])
    foreign = after["foreign"]
    check(foreign["replies"] == [] and foreign["repliesCount"] == foreign["invokesCount"],
          "the reloaded page got answers to calls it never made: %r" % foreign)

    # A script's navigation to another origin is refused: the page stays, and so does its API.
    wait_for("the refusal of the navigation", lambda: re.search(
        r"\[Window\] refused a navigation to http://127\.0\.0\.1:\d+/nav: not asked for by the "
        r"user", run.stderr_text()))
    open(run.go + "-again", "w").close()
    stayed = run.wait_report("stayed")
    check(stayed["state"] == {"ok": True, "value": {"status": "off"}},
          "after the refused navigation update_state got %r" % stayed["state"])
    check(not [seen for seen in run.reports() if seen.get("when") == "navigated"],
          "the window showed the other origin")

    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s" % status)


# ---- window state --------------------------------------------------------------------------------

def state_file(folder):
    return os.path.join(folder, "config", BUNDLE_ID, "window-state.json")


def new_folder(args):
    return tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)


def run_in(args, folder):
    """A run whose home and config folder are in `folder`, so a later run there finds its state."""
    return Run(args, packaged=False, mode="size", engine=ENGINE, folder=folder,
               extra_env={"XDG_CONFIG_HOME": os.path.join(folder, "config")})


def window_size(window):
    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in shape.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def saved(folder):
    try:
        with open(state_file(folder)) as text:
            return json.load(text).get("main")
    except (FileNotFoundError, ValueError):
        return None


def stop(run):
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s\n%s" % (status, run.stderr_text()))


def case_window_state_restart(args):
    folder = new_folder(args)
    run = run_in(args, folder)
    window = visible_window(run, "Varnex")
    loaded = run.wait_report("load")
    check((loaded["width"], loaded["height"]) == (1400, 850),
          "a first run's viewport is %sx%s" % (loaded["width"], loaded["height"]))

    # Far below the minimum. With no window manager nothing stops another X client forcing the
    # size for a moment; GTK puts the minimum from the size hints back, and the page settles there.
    subprocess.run(["xdotool", "windowsize", window, "100", "100"], check=True)
    wait_for("the window back at its minimum width",
             lambda: window_size(window)[0] == 480 or None)
    small = wait_for("the page at the minimum size", lambda: [
        seen for seen in run.reports() if (seen["width"], seen["height"]) == (480, 400)] or None)[-1]
    check(small["when"] == "resize", "the page's minimum-size report is %r" % small)

    subprocess.run(["xdotool", "windowsize", window, "900", "700"], check=True)
    size = wait_for("the window at 900 x 700",
                    lambda: window_size(window) if window_size(window) == (900, 700) else None)
    resized = wait_for("the page 900 wide", lambda: [
        seen for seen in run.reports() if seen["width"] == 900] or None)[-1]
    check(resized["height"] < 700, "the page is %r high in a window 700 high (menu bar?)"
          % resized["height"])
    stop(run)
    placement = saved(folder)
    check(placement and (placement["width"], placement["height"]) == size,
          "the saved state is %r, not the window's %r" % (placement, size))

    again = run_in(args, folder)
    window = visible_window(again, "Varnex")
    restored = again.wait_report("load")
    check((restored["width"], restored["height"]) == (resized["width"], resized["height"]),
          "the restarted page's viewport is %sx%s, not %sx%s" % (
              restored["width"], restored["height"], resized["width"], resized["height"]))
    check(window_size(window) == (900, 700), "the restarted window is %r" % (window_size(window),))
    stop(again)


CORRUPT = [
    ("garbage", b"\x00\xffnot json at all {{{"),
    ("huge numbers", json.dumps({"main": {"width": 10 ** 15, "height": 10 ** 15, "x": -10 ** 18,
                                          "y": 10 ** 18, "maximized": False,
                                          "fullscreen": False}}).encode()),
    ("wrong types", json.dumps({"main": {"width": "1e9", "height": [1], "maximized": "yes"}}).encode()),
]


def case_window_state_corrupt(args):
    folder = new_folder(args)
    for name, content in CORRUPT:
        os.makedirs(os.path.dirname(state_file(folder)), exist_ok=True)
        with open(state_file(folder), "wb") as out:
            out.write(content)
        run = run_in(args, folder)
        visible_window(run, "Varnex")
        loaded = run.wait_report("load")
        check((loaded["width"], loaded["height"]) == (1400, 850),
              "with a %s state file the viewport is %sx%s" % (name, loaded["width"], loaded["height"]))
        check("ignoring the saved window state" in run.stderr_text(),
              "a %s state file left no log line:\n%s" % (name, run.stderr_text()))
        stop(run)
        # The run overwrote the damaged file with a sound one.
        check(saved(folder) is not None, "after a %s state file nothing sound was saved" % name)


CASES = {
    "bridge": case_bridge,
    "window-state-restart": case_window_state_restart,
    "window-state-corrupt": case_window_state_corrupt,
}


def main():
    return run_case(CASES, SHELL_OPTIONS)


if __name__ == "__main__":
    sys.exit(main())
