#!/usr/bin/python3
"""Desktop tests of what a page meets in the web view: the renderer's end and the page's return,
new-window requests and the default browser, downloads and the save dialog, permission requests,
the context menu and the developer's keys. Each runs the real shell with a real engine
(tests/desktop/engines/web_content_engine.js) in a real window under Xvfb; the page reports what
its web APIs answered, and the shell's dialogs and menus are read through the accessibility bus.

usage: web_content_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                           --scratch DIR
"""
import argparse
import os
import re
import pwd
import shutil
import signal
import socket
import tempfile
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import (SHELL_OPTIONS, Atspi, Failure, Run, all_pids, check,  # noqa: E402
                        check_stopped_by_end_of_input, context_menu_items, environment_of, events,
                        process_stat, recording_handler, run_case, shell_report, shell_tops,
                        visible_window, wait_for, walk)

ENGINE = os.path.join(HERE, "engines", "web_content_engine.js")


def start(args, mode, packaged=False, extra_env=None, folder=None):
    run = Run(args, packaged=packaged, mode=mode, engine=ENGINE, extra_env=extra_env,
              folder=folder)
    window = visible_window(run, "Varnex")
    loaded(run, 1)
    return run, window


def new_folder(args):
    return tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)


def loaded(run, load, timeout=20.0):
    """The page's report of its load number `load`, whose bridge call must have been answered."""
    seen = wait_for("load %d of the page" % load, lambda: next(
        (s for s in events(run, "loaded") if s["load"] == load), None) or
        (check(not run.exited(), "the shell exited:\n" + run.stderr_text()) or None),
        timeout)
    check(seen["bridge"]["ok"] and "status" in seen["bridge"]["value"],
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
    """The shell's WebKit web content processes: below it, with the sandbox's launcher between."""
    def name_of(pid):
        try:
            with open("/proc/%d/comm" % pid) as comm:
                return comm.read().strip()
        except OSError:
            return ""
    return [pid for pid in shell_descendants(run) if name_of(pid).startswith("WebKitWebProces")]


def kill_renderer(run):
    pids = wait_for("a web process of the shell", lambda: web_processes(run) or None)
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    return pids


# ---- the accessibility bus -----------------------------------------------------------------------

def dialog(run, roles, what):
    """The first top-level of the shell with one of `roles` that has buttons; a dict of its
    labels, buttons (name to accessible) and text fields."""
    atspi = Atspi()

    def probe():
        check(not run.exited(),
              "the shell exited before %s showed:\n%s" % (what, run.stderr_text()))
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
    text = "The page stopped working.\n\nIt stopped again soon after it was loaded."
    check(text in asked["labels"], "the dialog says %r" % asked["labels"])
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


def case_renderer_quit_while_asking(args):
    run, _ = start(args, "plain")
    kill_renderer(run)
    loaded(run, 2, timeout=10)
    kill_renderer(run)
    message_dialog(run, "the renderer dialog")
    # The system's quit while the user is asked: the window goes, and its dialog with it, which
    # must not count as a choice to reload.
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s" % status)
    check("the user chose" not in run.stderr_text(), "the dialog's end was taken for a choice:\n"
          + run.stderr_text())
    check_stopped_by_end_of_input(run, loaded(run, 1)["enginePid"])


def case_renderer_engine_gone(args):
    run, _ = start(args, "plain")
    os.kill(loaded(run, 1)["enginePid"], signal.SIGKILL)
    # With its engine gone the page cannot come back: the user is asked at the first end.
    kill_renderer(run)
    asked = message_dialog(run, "the renderer dialog")
    check("The page stopped working.\n\nIts engine is no longer running." in asked["labels"],
          "the dialog says %r" % asked["labels"])
    logged(run, "[Window] the page's renderer crashed and the engine has ended; asking the user")
    press(asked, "Quit")
    status = run.wait_exit()
    check(status == 0, "quitting from the dialog ended the shell with status %s" % status)


def recording_browser(folder):
    """The test desktop's default browser, for http and https (shell_test.recording_handler)."""
    return recording_handler(folder, ("http", "https"))


def browser_saw(record):
    try:
        with open(record) as lines:
            return lines.read().split()
    except FileNotFoundError:
        return []


def case_new_windows(args):
    folder = new_folder(args)
    env, record = recording_browser(folder)
    run, window = start(args, "new-windows", extra_env=env, folder=folder)
    # A script's own window.open (from a timer) opens nothing.
    timer = wait_for("the timer's window.open", lambda: events(run, "timer-open") or None)[0]
    check(timer["value"] == "null", "the timer's window.open gave %r" % timer["value"])
    logged(run, "[Window] refused a new window for https://example.test/from-timer: "
                "not asked for by the user")

    # A user's click: window.open, then a target=_blank link, reach the default browser.
    click_part(window, 0)
    wait_for("window.open to reach the browser", lambda: len(browser_saw(record)) >= 1)
    click_part(window, 1)
    wait_for("the link to reach the browser", lambda: len(browser_saw(record)) >= 2)
    check(browser_saw(record) == ["https://example.test/from-open",
                                  "https://example.test/from-link?x=1"],
          "the browser was asked for %r" % browser_saw(record))
    # The log leaves the query out: a page's address may carry secrets.
    logged(run, "[Window] opened https://example.test/from-link in the default browser")

    # Clicked too, and still refused: another scheme, and a form that posts.
    click_part(window, 2)
    logged(run, "[Window] refused a new window for file:///etc/hostname: only http and https")
    click_part(window, 3)
    logged(run, "[Window] refused a new window for https://example.test/from-form: a form that")
    check(len(browser_saw(record)) == 2, "the browser was asked for %r" % browser_saw(record))
    check(list(windows_of(run).values()) == ["Varnex"], "the shell has the windows %r"
          % windows_of(run))
    check(len(events(run, "loaded")) == 1, "the page was replaced: %r" % events(run, "loaded"))


def log_count(run, text):
    return run.stderr_text().count(text)


def refusals_logged(run, text):
    """How many refusals the log tells of whose line holds `text`: those written as given and
    those it counted as repeats of them."""
    lines = [line for line in run.stderr_text().splitlines() if text in line]
    counted = [re.search(r"\(repeated (\d+) more times in [\d.]+ s\)$|\(repeated once more in",
                         line) for line in lines]
    return sum(1 if not found else int(found.group(1) or 1) for found in counted)


def case_new_windows_flood(args):
    folder = new_folder(args)
    env, record = recording_browser(folder)
    run, window = start(args, "flood", extra_env=env, folder=folder)
    spent = ": one address per click or key press leaves the window"
    # One click, 31 requests (30 window.open calls and a target=_blank link): one goes out.
    click_part(window, 0)
    wait_for("the flood's hand-over", lambda: len(browser_saw(record)) >= 1)
    # A cross-origin iframe's click: its own one, no more.
    wait_for("the iframe to load", lambda: events(run, "frame-loaded") or None)
    click_part(window, 1)
    wait_for("the frame's hand-over", lambda: len(browser_saw(record)) >= 2)

    # An address with credentials, a query and a fragment: the browser gets it whole, the log
    # only its scheme, host, port and path.
    click_part(window, 2)
    logged(run, "[Window] opened http://127.0.0.1:1/cred in the default browser")
    check(browser_saw(record) == ["https://example.test/flood-0", "https://example.test/frame-0",
                                  "http://user:pass@127.0.0.1:1/cred?token=secret#frag"],
          "the browser was asked for %r" % browser_saw(record))

    # Once the shell has ended, the log has counted every refusal (repeats are counted, not
    # written one by one).
    run.process.send_signal(signal.SIGTERM)
    check(run.wait_exit() == 0, "SIGTERM ended the shell with status %r" % run.process.returncode)
    check(refusals_logged(run, spent) == 59, "the log tells of %d refusals, not 59:\n%s"
          % (refusals_logged(run, spent), run.stderr_text()))
    for secret in ("user:pass", "pass@", "token", "secret", "#frag"):
        check(secret not in run.stderr_text(), "the log shows %r:\n%s"
              % (secret, run.stderr_text()))
    check(log_count(run, "[Window] opened ") == 3, "the browser was opened %d times"
          % log_count(run, "[Window] opened "))


def check_confined(run, secret):
    """The shell's web processes run in mount namespaces of their own, where nothing of the
    home folder (`secret` lies in it) can be seen. A process that ends while it is looked at
    (one being replaced) is looked for again, so the verdict is on the processes that stay."""
    home = run.home
    ours = os.readlink("/proc/self/ns/mnt")
    problems = []

    def fault_of(pid):
        root = "/proc/%d/root" % pid
        # The checks below read the web process's own view of the files: it must be there.
        if not os.path.isfile(root + "/etc/os-release"):
            return "cannot see the files of process %d" % pid
        if os.readlink("/proc/%d/ns/mnt" % pid) == ours:
            return "the web process %d shares the shell's mounts: no sandbox" % pid
        if os.path.exists(root + secret):
            return "the web process %d can open %s" % (pid, secret)
        # Only WebKit's own folder for the program's web data, where it keeps the media keys'
        # salt for the web process, when XDG_DATA_HOME lies in the home folder.
        seen = [name for name in (files_under(root + home) if os.path.isdir(root + home) else [])
                if not name.startswith(".local/share/Varnex/mediakeys/")]
        if seen:
            return "the web process %d sees the home folder's %r" % (pid, seen)
        return None

    def confined():
        pids = web_processes(run)
        if not pids:
            return None
        try:
            found = [(pid, fault_of(pid)) for pid in pids]
        except OSError:
            return None  # one ended while it was read: look again
        # A fault of a process that has ended since is no verdict on the ones that stay.
        faults = [fault for pid, fault in found if fault and os.path.exists("/proc/%d" % pid)]
        problems[:] = faults
        return not faults or None
    try:
        wait_for("the shell's web processes to be confined", confined, timeout=10.0)
    except Failure:
        check(False, "; ".join(problems) or "no web process of the shell stayed to be checked")


def case_sandbox(args):
    for packaged in (False, True):
        folder = new_folder(args)
        home = os.path.join(folder, "home")
        os.makedirs(home)
        secret = os.path.join(home, "secret.txt")
        with open(secret, "w") as out:
            out.write("the user's own\n")
        run, _ = start(args, "plain", packaged=packaged, folder=folder)
        check_confined(run, secret)
        run.process.send_signal(signal.SIGTERM)
        check(run.wait_exit() == 0, "the shell did not end cleanly:\n" + run.stderr_text())


class OwnDisplay:
    """A virtual display of the case's own: a session of another user would publish its
    accessibility bus on the display's root window, where every later shell on the shared
    display would look for it after that session ended."""

    def __init__(self, scratch):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write)
        with os.fdopen(read) as number:
            self.name = ":" + number.readline().strip()
        check(self.name != ":", "Xvfb did not start")

    def end(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


def case_sandbox_user(args):
    """The sandbox for a user without privileges: run as root, the case runs the shell as
    nobody, in a bus session and on a display of its own."""
    if os.getuid() != 0:
        return sandbox_user(args, [], {})
    display = OwnDisplay(args.scratch)
    try:
        user = pwd.getpwnam("nobody")
        prefix = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
                  "--clear-groups", "dbus-run-session", "--"]
        sandbox_user(args, prefix, {"DISPLAY": display.name}, user)
    finally:
        if Run.current:
            Run.current.kill()
        display.end()


def reachable_copy(args):
    """The program, its modules and the engine copied into a folder every user can reach: the
    build tree may lie in a folder of root's own (a checkout in a private temporary folder),
    which another user cannot enter. Gives the folder and args naming the copies."""
    folder = tempfile.mkdtemp(prefix="varnex-sandbox-user-")
    os.chmod(folder, 0o755)
    built = os.path.dirname(args.updater_module)
    for name in ("libvarnex-updater.so", "libvarnex-desktop.so"):
        shutil.copy2(os.path.join(built, name), folder)
    program = os.path.join(folder, os.path.basename(args.varnex))
    shutil.copy2(args.varnex, program)
    for engine_file in (ENGINE, os.path.join(os.path.dirname(ENGINE), "frame.js")):
        shutil.copy2(engine_file, folder)
    copied = argparse.Namespace(**vars(args))
    copied.varnex = program
    copied.updater_module = os.path.join(folder, "libvarnex-updater.so")
    copied.scratch = folder
    return folder, copied


def sandbox_user(args, prefix, env, user=None):
    if user:
        reachable, args = reachable_copy(args)
        try:
            return run_sandboxed_user(args, prefix, env, user,
                                      os.path.join(reachable, os.path.basename(ENGINE)))
        finally:
            if Run.current:
                Run.current.kill()
            shutil.rmtree(reachable, ignore_errors=True)
    return run_sandboxed_user(args, prefix, env, None, ENGINE)


def run_sandboxed_user(args, prefix, env, user, engine):
    folder = new_folder(args)
    os.chmod(folder, 0o755)
    home = os.path.join(folder, "home")
    os.makedirs(os.path.join(home, ".varnex"))
    secret = os.path.join(home, "secret.txt")
    with open(secret, "w") as out:
        out.write("the user's own\n")
    if user:
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        for root, dirs, files in os.walk(folder):
            for name in [root] + [os.path.join(root, entry) for entry in dirs + files]:
                os.chown(name, user.pw_uid, user.pw_gid)
        env = dict(env, XDG_RUNTIME_DIR=runtime,
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    run = Run(args, packaged=False, mode="plain", engine=engine, folder=folder, extra_env=env,
              prefix=prefix)
    engine = loaded(run, 1)["enginePid"]
    check(os.stat("/proc/%d" % engine).st_uid != 0 or os.getuid() != 0,
          "the engine runs as root")
    check_confined(run, secret)


def case_sandbox_unavailable(args):
    """Where bubblewrap cannot make its namespaces, the shell says so and shows nothing. Its own
    mount namespace puts a bubblewrap that fails as one without user namespaces does over the
    real one."""
    folder = new_folder(args)
    failing = os.path.join(folder, "bwrap")
    with open(failing, "w") as out:
        out.write("#!/bin/sh\necho 'bwrap: No permissions to create a new namespace' >&2\n"
                  "exit 1\n")
    os.chmod(failing, 0o755)
    wrapper = os.path.join(folder, "without-namespaces")
    with open(wrapper, "w") as out:
        out.write('#!/bin/sh\nmount --bind "%s" /usr/bin/bwrap && exec "$@"\n' % failing)
    os.chmod(wrapper, 0o755)
    run = Run(args, packaged=False, mode="plain", engine=ENGINE, folder=folder,
              prefix=["unshare", "--map-root-user", "--mount", wrapper])
    status = run.wait_exit(timeout=30)
    text = run.stderr_text()
    check(status == 101, "the shell ended with status %s:\n%s" % (status, text))
    check("could not build the app: the web content sandbox cannot work here (bubblewrap: "
          "bwrap: No permissions to create a new namespace); web content is never shown "
          "without it" in text, "the shell did not say why:\n" + text)
    check(not events(run, "loaded"), "the page was shown: %r" % events(run, "loaded"))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def port_open(port):
    with socket.socket() as client:
        return client.connect_ex(("127.0.0.1", port)) == 0


def shell_descendants(run):
    parents = {pid: (process_stat(pid) or (0, 0))[1] for pid in all_pids()}

    def below(pid):
        while pid > 1:
            pid = parents.get(pid, 0)
            if pid == run.process.pid:
                return True
        return False
    return [pid for pid in parents if below(pid)]


def case_inspector(args):
    """WebKit's remote inspector variables: a development run serves the inspector on the port
    they name, a packaged run never, and neither hands them (nor the consumed start-up
    notification) to the engine."""
    for packaged in (False, True):
        ports = {"WEBKIT_INSPECTOR_HTTP_SERVER": free_port(),
                 "WEBKIT_INSPECTOR_SERVER": free_port()}
        env = {name: "127.0.0.1:%d" % port for name, port in ports.items()}
        env.update(DESKTOP_STARTUP_ID="varnex-test-launch_TIME0",
                   XDG_ACTIVATION_TOKEN="varnex-test-token")
        run, _ = start(args, "plain", packaged=packaged, extra_env=env)
        engine = environment_of(loaded(run, 1)["enginePid"])
        for name in (b"DESKTOP_STARTUP_ID", b"XDG_ACTIVATION_TOKEN"):
            check(name not in engine, "the engine inherited %s" % name.decode())
        inspector = sorted(name.decode() for name in engine if name.startswith(b"WEBKIT_INSPECTOR_"))
        if not packaged:
            check(inspector == sorted(ports), "a development run's engine has %r" % inspector)
            wait_for("the development run's inspector on its port",
                     lambda: port_open(ports["WEBKIT_INSPECTOR_HTTP_SERVER"]))
        else:
            check(inspector == [], "a packaged run's engine has %r" % inspector)
            for name, port in ports.items():
                check(not port_open(port), "a packaged run serves %s on port %d" % (name, port))
            for pid in shell_descendants(run):
                try:
                    names = [name for name in environment_of(pid)
                             if name.startswith(b"WEBKIT_INSPECTOR_")]
                except OSError:
                    continue
                check(not names, "process %d below the shell has %r" % (pid, names))
        run.process.send_signal(signal.SIGTERM)
        check(run.wait_exit() == 0, "the shell did not end cleanly:\n" + run.stderr_text())


def files_under(folder):
    out = []
    for root, dirs, files in os.walk(folder):
        out += [os.path.relpath(os.path.join(root, name), folder) for name in files]
    return sorted(out)


def save_dialog(run):
    atspi = Atspi()
    found = dialog(run, (atspi.Role.FILE_CHOOSER, atspi.Role.DIALOG), "the save dialog")
    check(found["title"] == "Save Download", "the save dialog is titled %r" % found["title"])
    return found


def case_downloads(args):
    folder = new_folder(args)
    home = os.path.join(folder, "home")
    downloads = os.path.join(home, "Downloads")
    config = os.path.join(folder, "config")
    os.makedirs(downloads)
    os.makedirs(config)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as out:
        out.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    run, _ = start(args, "downloads", extra_env={"XDG_CONFIG_HOME": config}, folder=folder)

    # A link with `download`: the dialog suggests the served name; nothing lands meanwhile.
    asked = save_dialog(run)
    names = [text_of(node) for node in asked["texts"]]
    check("report.csv" in names, "the save dialog suggests %r, not report.csv" % names)
    logged(run, "[Window] download of http://127.0.0.1:")
    check(os.listdir(downloads) == [], "before any choice the download folder holds %r"
          % os.listdir(downloads))
    press(asked, "Cancel")
    logged(run, "report.csv cancelled: no place to save it was chosen")
    dialog_gone(run, "the cancelled save dialog")
    check(os.listdir(downloads) == [], "after cancelling the download folder holds %r"
          % os.listdir(downloads))
    strays = [name for name in files_under(home) if "report" in name or "wkdownload" in name]
    check(not strays, "after cancelling the home holds %r" % strays)

    # A type the web view cannot show: the same question; saved where the user said.
    open(run.go, "w").close()
    asked = save_dialog(run)
    names = [text_of(node) for node in asked["texts"]]
    check("data.bin" in names, "the save dialog suggests %r, not data.bin" % names)
    press(asked, "Save")
    target = os.path.join(downloads, "data.bin")
    logged(run, "data.bin saved to " + target)
    with open(target) as saved:
        check(saved.read() == "data the web view cannot show\n", "the saved file is wrong")
    check(os.listdir(downloads) == ["data.bin"], "the download folder holds %r"
          % os.listdir(downloads))
    # The saved file's log line can come before the dialog has left the screen, and the X
    # server can hear of it a moment after the accessibility bus.
    dialog_gone(run, "the answered save dialog")
    only_own_window(run)


def only_own_window(run, timeout=5.0):
    """Waits until the shell's only visible window is its own; fails naming the ones it has."""
    shown = {}

    def probe():
        shown.update(windows=windows_of(run))
        return list(shown["windows"].values()) == ["Varnex"]
    try:
        wait_for("the shell's dialogs to leave the screen", probe, timeout)
    except Failure:
        raise Failure("the shell has the windows %r" % shown["windows"])


def download_folder(args):
    """A case folder whose home has a Downloads folder that the user-dirs file names."""
    folder = new_folder(args)
    downloads = os.path.join(folder, "home", "Downloads")
    config = os.path.join(folder, "config")
    os.makedirs(downloads)
    os.makedirs(config)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as out:
        out.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    return folder, downloads, {"XDG_CONFIG_HOME": config}


def left_screen(found, what):
    """Waits until the dialog `found` (from dialog()) is off the screen: the next one may be up
    already."""
    atspi = Atspi()

    def probe():
        try:
            states = found["top"].get_state_set()
            return (states.contains(atspi.StateType.DEFUNCT)
                    or not states.contains(atspi.StateType.SHOWING))
        except Exception:
            return True  # the bus no longer knows it
    wait_for(what + " to close", probe)


def file_choosers_showing(run):
    atspi = Atspi()
    count = 0
    for top in shell_tops(run):
        try:
            if (top.get_role() == atspi.Role.FILE_CHOOSER
                    and top.get_state_set().contains(atspi.StateType.SHOWING)):
                count += 1
        except Exception:
            continue
    return count


def case_replace_then_quit(args, mode, title):
    """Saving over a file that exists asks first; the system's quit while that question is up
    ends the run at once (the page has no close listener), with nothing replaced."""
    folder, downloads, env = download_folder(args)
    existing = os.path.join(downloads, "report.csv")
    with open(existing, "w") as out:
        out.write("kept\n")
    run, _ = start(args, mode, extra_env=env, folder=folder)
    engine_pid = loaded(run, 1)["enginePid"]
    atspi = Atspi()
    asked = dialog(run, (atspi.Role.FILE_CHOOSER, atspi.Role.DIALOG), "the save dialog")
    check(asked["title"] == title, "the save dialog is titled %r" % asked["title"])
    names = [text_of(node) for node in asked["texts"]]
    check("report.csv" in names, "the save dialog suggests %r, not report.csv" % names)
    press(asked, "Save")
    question = message_dialog(run, "the replace question")
    check(any('A file named \u201creport.csv\u201d already exists' in label
              for label in question["labels"]), "the question says %r" % question["labels"])
    check(sorted(question["buttons"]) == ["Cancel", "Replace"], "the question's buttons are %r"
          % sorted(question["buttons"]))
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit(timeout=10.0)
    check(status == 0, "SIGTERM with the replace question up ended the shell with status %s"
          % status)
    check_stopped_by_end_of_input(run, engine_pid)
    with open(existing) as kept:
        check(kept.read() == "kept\n", "the existing file was replaced")
    check(os.listdir(downloads) == ["report.csv"], "the download folder holds %r"
          % os.listdir(downloads))


def case_print_then_quit(args):
    """window.print() shows the print dialog, and the page goes on meanwhile; the system's quit
    while it is up ends the run at once."""
    run, _ = start(args, "print")
    engine_pid = loaded(run, 1)["enginePid"]
    atspi = Atspi()
    asked = dialog(run, (atspi.Role.DIALOG,), "the print dialog")
    check(asked["title"] == "Print", "the print dialog is titled %r" % asked["title"])
    wait_for("the page to go on past window.print()", lambda: events(run, "printed") or None)
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit(timeout=10.0)
    check(status == 0, "SIGTERM with the print dialog up ended the shell with status %s" % status)
    check_stopped_by_end_of_input(run, engine_pid)


def ended_downloads(run):
    """The log's lines for downloads that ended without being saved, by how."""
    lines = [line for line in run.stderr_text().splitlines() if "] [Window] download of " in line]
    return {how: [line for line in lines if (" %s: " % how) in line]
            for how in ("cancelled", "dropped", "failed")}


def told_of(lines):
    """How many events log lines tell of: a line written as given tells of one, the log's count
    of repeats ("... (repeated 4 more times in 0.3 s)") of that many."""
    total = 0
    for line in lines:
        found = re.search(r"\(repeated (\d+) more times in [\d.]+ s\)$", line)
        total += int(found.group(1)) if found else 1
    return total


def case_downloads_in_turn(args):
    """Five iframes each start a download: one save dialog at a time, the next once the one
    before is answered. The renderer ends while the third is up: the page loaded again starts
    all five again by itself, and still each file is asked about exactly once."""
    folder, downloads, env = download_folder(args)
    run, _ = start(args, "many-downloads", extra_env=env, folder=folder)
    asked = []
    while len(asked) < 5:
        found = save_dialog(run)
        check(file_choosers_showing(run) == 1, "%d save dialogs are up at once"
              % file_choosers_showing(run))
        name = next((text_of(node) for node in found["texts"]
                     if text_of(node).startswith("part-")), None)
        check(name is not None, "the save dialog suggests %r"
              % [text_of(node) for node in found["texts"]])
        check(name not in asked, "%s was asked about twice (after %r)" % (name, asked))
        asked.append(name)
        if len(asked) == 3:
            first_round = len(events(run, "file"))
            kill_renderer(run)
            loaded(run, 2, timeout=10)
            # The page that came back starts its five again, with this question still up.
            wait_for("the page's second round of downloads",
                     lambda: len(events(run, "file")) >= first_round + 5)
        press(found, "Cancel")
        left_screen(found, "the save dialog for " + name)

    # Every download ends: asked and cancelled, or dropped. The log counts repeated lines of one
    # kind rather than writing each, and writes its counts at the latest when the shell ends.
    wait_for("the last save dialog to go", lambda: file_choosers_showing(run) == 0)
    wait_for("the page's downloads to end",
             lambda: told_of(sum(ended_downloads(run).values(), [])) >= 5 + 3)
    run.process.send_signal(signal.SIGTERM)
    check(run.wait_exit() == 0, "SIGTERM ended the shell with status %r" % run.process.returncode)
    ended = ended_downloads(run)
    started = len(events(run, "file"))
    check(told_of(sum(ended.values(), [])) == started, "%d downloads started, the log tells of "
          "%d ending:\n%s" % (started, told_of(sum(ended.values(), [])), run.stderr_text()))
    check(sorted(asked) == ["part-%d.csv" % k for k in range(1, 6)], "asked about %r" % asked)
    repeats = [line for line in ended["dropped"] if "again after its renderer ended" in line]
    check(told_of(repeats) == 3, "the page that came back was not asked again for 3 downloads:\n%s"
          % "\n".join(ended["dropped"]))
    check(os.listdir(downloads) == [], "the download folder holds %r" % os.listdir(downloads))


class SoundServer:
    """A PulseAudio of the case's own with one silent input, so the page has a microphone to ask
    for: with no device at all, getUserMedia fails before any permission is asked."""

    def __init__(self, scratch):
        self.folder = tempfile.mkdtemp(prefix="pulse-", dir=scratch)
        runtime = os.path.join(self.folder, "run")
        os.mkdir(runtime, 0o700)
        self.socket = os.path.join(runtime, "native")
        env = dict(os.environ, PULSE_RUNTIME_PATH=runtime, HOME=self.folder)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + self.socket,
             "--load=module-null-source"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        wait_for("the sound server's socket", lambda: os.path.exists(self.socket) or
                 (check(self.process.poll() is None, "the sound server ended") or None))

    def end(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


def case_permissions(args):
    sound = SoundServer(args.scratch)
    try:
        permissions(args, {"PULSE_SERVER": "unix:" + sound.socket})
    finally:
        sound.end()


def permissions(args, env):
    run, window = start(args, "permissions", extra_env=env)
    geolocation = api(run, "geolocation")
    check(not geolocation["ok"] and geolocation["code"] == 1,
          "geolocation answered %r, not PERMISSION_DENIED" % geolocation)
    # The Permissions API tells the same. WebKit shows camera, microphone and notifications as
    # "prompt" whatever the shell answers (no fingerprinting by state); never "granted".
    for name in ("geolocation", "notifications", "camera", "microphone"):
        query = api(run, "query-" + name)
        expected = ("denied",) if name == "geolocation" else ("denied", "prompt")
        check(query["ok"] and query["value"] in expected,
              "the Permissions API says %r for %s" % (query, name))
    media = api(run, "media")
    check(media == dict(media, ok=False, error="NotAllowedError"), "getUserMedia gave %r" % media)

    # These need a user's gesture before the web view asks.
    click_part(window, 4)
    notification = api(run, "notification")
    check(notification == dict(notification, ok=True, value="denied"),
          "Notification.requestPermission gave %r" % notification)
    lock = api(run, "pointer-lock")
    check(not lock["ok"], "pointer lock gave %r" % lock)
    for result in (geolocation, notification, lock, media):
        check(result["ms"] < 3000, "%s took %d ms to be refused" % (result["name"], result["ms"]))
    log = run.stderr_text()
    for kind in ("geolocation", "microphone", "notifications", "pointer-lock"):
        check("[info] [Window] refused %s to http://127.0.0.1:" % kind in log,
              "no log line for the refused %s:\n%s" % (kind, log))


def context_menu(run, window, row):
    """Right-clicks the page's part in `row` and reads the menu that shows."""
    click_part(window, row, button=3)
    items = context_menu_items(run)
    key("Escape")
    return items


LINK_ITEMS = ["Copy Link Location"]
TEXT_ITEMS = ["Cut", "Copy", "Paste", "Delete", "Select All", "Insert Emoji"]


def inspector_open(run):
    """The inspector docks below the page, which then gets less than the window's 850."""
    sizes = events(run, "resize")
    return bool(sizes) and sizes[-1]["height"] < 850


def case_context_development(args):
    run, window = start(args, "plain")
    # A link, a text field, and the page itself (whose Back, Forward and Reload are gone).
    check(context_menu(run, window, 5) == LINK_ITEMS + ["Inspect Element"],
          "a link's context menu is %r" % context_menu(run, window, 5))
    check(context_menu(run, window, 6) == TEXT_ITEMS + ["Inspect Element"],
          "a text field's context menu is %r" % context_menu(run, window, 6))
    check(context_menu(run, window, 7) == ["Inspect Element"],
          "the page's context menu is %r" % context_menu(run, window, 7))

    click_part(window, 7)
    key("F12")
    wait_for("F12 to open the inspector", lambda: inspector_open(run))
    key("ctrl+shift+i")
    wait_for("Ctrl+Shift+I to close the inspector", lambda: not inspector_open(run))
    key("F5")
    loaded(run, 2)
    key("ctrl+r")
    loaded(run, 3)
    check(list(windows_of(run).values()) == ["Varnex"], "the shell has the windows %r"
          % windows_of(run))


def case_context_packaged(args):
    run, window = start(args, "plain", packaged=True)
    check(context_menu(run, window, 5) == LINK_ITEMS,
          "a link's context menu is %r" % context_menu(run, window, 5))
    check(context_menu(run, window, 6) == TEXT_ITEMS,
          "a text field's context menu is %r" % context_menu(run, window, 6))
    # None of the developer's keys does anything; Ctrl+W, after them, shows they were handled.
    click_part(window, 7)
    for chord in ("F12", "ctrl+shift+i", "F5", "ctrl+r", "ctrl+w"):
        key(chord)
    wait_for("Ctrl+W to reach the page", lambda: events(run, "menu-bar") or None)
    check(not events(run, "resize"), "a key changed the page's size: %r" % events(run, "resize"))
    check(len(events(run, "loaded")) == 1, "a key reloaded the page: %r" % events(run, "loaded"))


CASES = {
    "renderer": case_renderer,
    "renderer-quit-while-asking": case_renderer_quit_while_asking,
    "renderer-engine-gone": case_renderer_engine_gone,
    "context-development": case_context_development,
    "context-packaged": case_context_packaged,
    "permissions": case_permissions,
    "new-windows": case_new_windows,
    "new-windows-flood": case_new_windows_flood,
    "downloads": case_downloads,
    "sandbox": case_sandbox,
    "inspector": case_inspector,
    "sandbox-unavailable": case_sandbox_unavailable,
    "sandbox-user": case_sandbox_user,
    "downloads-in-turn": case_downloads_in_turn,
    "downloads-replace-quit": lambda args: case_replace_then_quit(args, "downloads",
                                                                  "Save Download"),
    "save-replace-quit": lambda args: case_replace_then_quit(args, "save-over", "Save"),
    "print-quit": case_print_then_quit,
}


def main():
    return run_case(CASES, SHELL_OPTIONS, report=lambda run: shell_report(run, with_reports=True))


if __name__ == "__main__":
    sys.exit(main())
