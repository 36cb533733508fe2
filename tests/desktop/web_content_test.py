#!/usr/bin/python3
"""Desktop tests of what a page meets in the web view: the renderer's end and the page's return,
new-window requests and the default browser, downloads and the save dialog, permission requests,
the context menu and the developer's keys. Each runs the real shell with a real engine
(tests/desktop/engines/web_content_engine.js) in a real window under Xvfb; the page reports what
its web APIs answered, and the shell's dialogs and menus are read through the accessibility bus.

usage: web_content_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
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
                        run_case, shell_report, visible_window, wait_for)

ENGINE = os.path.join(HERE, "engines", "web_content_engine.js")


def Atspi():
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi as module
    return module


def start(args, mode, packaged=False, extra_env=None, folder=None):
    run = Run(args, packaged=packaged, mode=mode, engine=ENGINE, extra_env=extra_env,
              folder=folder)
    window = visible_window(run, "Varnex")
    loaded(run, 1)
    return run, window


def events(run, kind):
    return [seen for seen in run.reports() if seen.get("event") == kind]


def loaded(run, load, timeout=20.0):
    """The page's report of its load number `load`, whose bridge call must have been answered."""
    seen = wait_for("load %d of the page" % load, lambda: next(
        (s for s in events(run, "loaded") if s["load"] == load), None) or
        (check(not run.exited(), "the shell exited:\n" + run.stderr_text()) or None),
        timeout)
    check(seen["bridge"] == {"ok": True, "value": {"status": "off"}},
          "after load %d the bridge answered %r" % (load, seen["bridge"]))
    return seen


def api(run, name, timeout=20.0):
    return wait_for("the page's %s result" % name,
                    lambda: next((s for s in events(run, "api") if s["name"] == name), None),
                    timeout)


def logged(run, text, timeout=20.0):
    return wait_for("the log line %r" % text, lambda: text in run.stderr_text(), timeout)


def click(window, x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                    "click", str(button)], check=True)


def click_part(window, row, button=1):
    """The page's parts are 300 x 80 at x 20, one per row of 100 from y 20 (below the menu bar,
    whose height the window adds)."""
    bar = window_height(window) - 850 if window_height(window) > 850 else 0
    click(window, 170, bar + 70 + 100 * row, button)


def window_height(window):
    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True, check=True).stdout
    return int(dict(line.split("=", 1) for line in shape.split())["HEIGHT"])


def key(chord):
    subprocess.run(["xdotool", "key", "--clearmodifiers", chord], check=True)


def windows_of(run):
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                            str(run.process.pid), "--name", "."], capture_output=True, text=True)
    return {w: subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                              text=True).stdout.strip() for w in found.stdout.split()}


def web_processes(run):
    """The shell's WebKit web content processes."""
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % entry) as comm:
                name = comm.read().strip()
        except OSError:
            continue
        if int(fields[1]) == run.process.pid and name.startswith("WebKitWebProces"):
            out.append(int(entry))
    return out


def kill_renderer(run):
    pids = wait_for("a web process of the shell", lambda: web_processes(run) or None)
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    return pids


# ---- the accessibility bus -----------------------------------------------------------------------

def walk(node, depth=0):
    if node is None or depth > 20:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def shell_tops(run):
    """The shell's top-level accessibles (windows, dialogs, menus)."""
    atspi = Atspi()
    desktop = atspi.get_desktop(0)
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


def dialog(run, roles, what):
    """The first top-level of the shell with one of `roles` that has buttons; a dict of its
    labels, buttons (name to accessible) and text fields."""
    atspi = Atspi()

    def probe():
        check(not run.exited(), "the shell exited before %s showed:\n%s" % (what, run.stderr_text()))
        for top in shell_tops(run):
            try:
                if top.get_role() not in roles:
                    continue
                nodes = list(walk(top))
                buttons = {n.get_name(): n for n in nodes
                           if n.get_role() == atspi.Role.PUSH_BUTTON and n.get_name()}
                if not buttons:
                    continue
                labels = [n.get_name() for n in nodes if n.get_role() == atspi.Role.LABEL]
                texts = [n for n in nodes if n.get_role() == atspi.Role.TEXT]
                return {"top": top, "title": top.get_name(), "labels": labels,
                        "buttons": buttons, "texts": texts}
            except Exception:
                continue
        return None
    return wait_for(what + " on the accessibility bus", probe)


def message_dialog(run, what):
    atspi = Atspi()
    return dialog(run, (atspi.Role.ALERT, atspi.Role.DIALOG), what)


def press(found, name):
    button = found["buttons"].get(name)
    check(button is not None, "no button %r among %r" % (name, sorted(found["buttons"])))
    button.get_action_iface().do_action(0)


def text_of(node):
    text = node.get_text_iface()
    return text.get_text(0, text.get_character_count())


def dialog_gone(run, what):
    atspi = Atspi()
    wait_for(what + " to close", lambda: not any(
        top.get_role() in (atspi.Role.ALERT, atspi.Role.DIALOG, atspi.Role.FILE_CHOOSER)
        and top.get_state_set().contains(atspi.StateType.SHOWING) for top in shell_tops(run)))


# ---- cases ---------------------------------------------------------------------------------------

def case_renderer(args):
    run, _ = start(args, "plain")
    # Killed once: the page comes back by itself, with its bridge, within a few seconds.
    kill_renderer(run)
    killed = time.monotonic()
    loaded(run, 2, timeout=10)
    check(time.monotonic() - killed < 5, "the page took %.1f s to come back"
          % (time.monotonic() - killed))
    logged(run, "[error] [Window] the page's renderer crashed; loading the page again")

    # Again soon after: no loop, the user is asked.
    kill_renderer(run)
    asked = message_dialog(run, "the renderer dialog")
    check("The page stopped working.\n\nIt stopped again soon after it was loaded." in asked["labels"],
          "the dialog says %r" % asked["labels"])
    check(sorted(asked["buttons"]) == ["Quit", "Reload"], "the dialog's buttons are %r"
          % sorted(asked["buttons"]))
    logged(run, "[Window] the page's renderer crashed again within 30 s of loading the page")
    check(len(events(run, "loaded")) == 2, "the page came back without the user's word")
    press(asked, "Reload")
    loaded(run, 3)

    # And again: this time the user quits, through the close and exit steps.
    kill_renderer(run)
    press(message_dialog(run, "the renderer dialog"), "Quit")
    status = run.wait_exit()
    check(status == 0, "quitting from the dialog ended the shell with status %s" % status)
    check_stopped_by_end_of_input(run, loaded(run, 1)["enginePid"])


CASES = {
    "renderer": case_renderer,
}


def main():
    return run_case(CASES, SHELL_OPTIONS, report=lambda run: shell_report(run, with_reports=True))


if __name__ == "__main__":
    sys.exit(main())
