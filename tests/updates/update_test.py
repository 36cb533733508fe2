#!/usr/bin/python3
"""Update tests: the packaged 1.41.0 bundle updating itself from a signed 1.42.0 release served
over HTTPS on 127.0.0.1. Each case copies the old bundle into a fresh folder (so it can be
replaced), runs it with its own HOME and XDG folders, and drives the update commands through
the test engine's page (engine/main.js). Run inside scripts/lib/with-session.sh.

usage: update_test.py CASE --fixtures DIR --release-tool PATH --node PATH --port N --scratch DIR
       update_test.py make-release ...   (the fixture: the signed release of new/Varnex.app)
"""
import base64
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
from shell_test import (Failure, all_pids, check, environment_of, process_stat, run_case,  # noqa: E402
                        wait_for)

BUDGET_SECONDS = 80
NOTES = "Faster start, fewer surprises."
PACKAGE = "Varnex-1.42.0.app.tar.gz"
MANIFEST_REQUEST = {"method": "GET", "path": "/app/latest.json"}
PACKAGE_REQUEST = {"method": "GET", "path": "/app/" + PACKAGE}


def read(path):
    with open(path) as f:
        return f.read()


def plist_version(bundle):
    text = read(os.path.join(bundle, "Contents", "Info.plist"))
    at = text.index("<key>CFBundleShortVersionString</key>")
    return text[at:].split("<string>", 1)[1].split("</string>", 1)[0]


def gone(pid):
    """A process that no longer runs (a zombie counts: nobody here can reap an orphan)."""
    try:
        with open("/proc/%d/status" % pid) as status:
            return any(line.startswith("State:") and "Z" in line.split()[1] for line in status)
    except FileNotFoundError:
        return True


def release_folder(args):
    return os.path.join(args.fixtures, "release")


def make_release(args, bundle, out):
    base_url = "https://127.0.0.1:%d/app" % args.port
    done = subprocess.run([args.release_tool, "--bundle", bundle, "--key",
                           os.path.join(args.fixtures, "keys", "release.key"),
                           "--base-url", base_url, "--out", out, "--notes", NOTES],
                          capture_output=True, text=True)
    check(done.returncode == 0, "varnex-release failed: %s%s" % (done.stdout, done.stderr))


class Shell:
    def __init__(self, case, pid, process=None):
        self.case, self.pid, self.process = case, pid, process

    def reports(self):
        """This shell's reports in the order its page sent them (each travels on a connection of
        its own, so they may reach the engine in another)."""
        mine = [r for r in self.case.reports() if r.get("shell") == self.pid]
        return sorted(mine, key=lambda r: (r.get("load", 0), r.get("place", 0)))

    def events(self):
        return [r["event"] for r in self.reports() if "event" in r]

    def event(self, status):
        """Waits for an event with this status and gives all events so far."""
        def probe():
            self.alive()
            events = self.events()
            return events if any(e["status"] == status for e in events) else None
        return wait_for("a varnex-update event with status %r" % status, probe)

    def loaded(self):
        """Waits for the page and gives the state it read at once (it missed earlier events)."""
        def probe():
            self.alive()
            return next((r for r in self.reports() if "loaded" in r), None)
        loaded = wait_for("the page to load", probe)
        check("state" in loaded, "update_state failed on load: %s" % loaded.get("error"))
        return loaded["state"]

    def alive(self):
        if self.process is not None and self.process.poll() is not None:
            raise Failure("the shell exited early with status %s; its log:\n%s"
                          % (self.process.returncode, self.case.log()))

    def invoke(self, command, args=None):
        index = self.case.sent.get(self.pid, 0)
        self.case.sent[self.pid] = index + 1
        with open(self.case.commands, "a") as out:
            out.write(json.dumps({"to": self.pid, "command": command, "args": args or {}}) + "\n")

        def probe():
            self.alive()
            return next((r for r in self.reports() if r.get("result") == index), None)
        done = wait_for("the answer to " + command, probe)
        check(done["ok"], "%s was rejected: %s" % (command, done.get("error")))
        return done["value"]

    def quit(self):
        """SIGTERM; the page does not hold the quit back, so the run ends (and installs)."""
        os.kill(self.pid, signal.SIGTERM)
        if self.process is not None:
            wait_for("the shell to exit", lambda: self.process.poll() is not None, 30)
            check(self.process.returncode == 0, "the shell ended with status %s" % self.process.returncode)
        else:
            wait_for("the relaunched shell to exit", lambda: gone(self.pid), 30)


class Case:
    """One case: a fresh copy of the old bundle, its own home and cache, the release server."""
    current = None

    def __init__(self, args, release, settings=None):
        Case.current = self
        self.args = args
        self.folder = tempfile.mkdtemp(prefix="updates-", dir=args.scratch)
        self.bundle = os.path.join(self.folder, "apps", "Varnex.app")
        shutil.copytree(os.path.join(args.fixtures, "old", "Varnex.app"), self.bundle, symlinks=True)
        self.home = os.path.join(self.folder, "home")
        os.makedirs(os.path.join(self.home, ".varnex"))
        if settings is not None:
            with open(os.path.join(self.home, ".varnex", "settings.json"), "w") as out:
                json.dump(settings, out)
        self.cache = os.path.join(self.folder, "cache")
        self.state = os.path.join(self.folder, "state")
        self.updates = os.path.join(self.cache, "app.varnex.desktop", "updates")
        self.report = os.path.join(self.folder, "report.jsonl")
        self.commands = os.path.join(self.folder, "commands.jsonl")
        self.requests_log = os.path.join(self.folder, "requests.jsonl")
        open(self.requests_log, "w").close()
        self.gate = os.path.join(self.folder, "gate")
        self.sent = {}
        self.shells = []
        keys = os.path.join(args.fixtures, "keys")
        self.server = subprocess.Popen(
            [args.node, os.path.join(HERE, "release_server.js"), str(args.port),
             os.path.join(keys, "server.crt"), os.path.join(keys, "server.key"), release,
             self.requests_log, self.gate], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        said = self.server.stdout.readline().strip()
        check(said == "listening", "the release server did not start: %r" % (said or "(nothing)"))

    def start(self, wrap=(), extra_env=None, cwd=None):
        """Starts the shell; `wrap` is a command line it runs under (setpriv, for one); `extra_env`
        may replace the case's own folders."""
        env = dict(os.environ)
        for name in ("VARNEX_ENGINE", "VARNEX_CLI"):
            env.pop(name, None)
        # The renderer choice is the shell's own to make, unless a case makes it as the user.
        for name in [name for name in env if name.startswith("WEBKIT_")]:
            env.pop(name)
        env.update(HOME=self.home, XDG_CACHE_HOME=self.cache, XDG_STATE_HOME=self.state,
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"), VARNEX_NODE=self.args.node,
                   VARNEX_TEST_REPORT=self.report, VARNEX_TEST_COMMANDS=self.commands)
        env.update(extra_env or {})
        process = subprocess.Popen(list(wrap) + [os.path.join(self.bundle, "Contents", "MacOS", "varnex")],
                                   env=env, cwd=cwd,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        shell = Shell(self, process.pid, process)
        self.shells.append(shell)
        return shell

    def relaunched(self, before):
        """The shell that a restart opened: the first page report from a pid not seen before."""
        known = {s.pid for s in self.shells} | {before.pid}
        loaded = wait_for("the relaunched shell's page",
                          lambda: next((r for r in self.reports() if "loaded" in r
                                        and r["shell"] not in known), None), 30)
        shell = Shell(self, loaded["shell"])
        self.shells.append(shell)
        return shell

    def open_gate(self):
        """From now on the server answers (it held every request until the page listened)."""
        open(self.gate, "w").close()

    def reports(self):
        try:
            with open(self.report) as lines:
                return [json.loads(line) for line in lines if line.strip()]
        except FileNotFoundError:
            return []

    def requests(self):
        with open(self.requests_log) as lines:
            return [json.loads(line) for line in lines if line.strip()]

    def log(self):
        try:
            return read(os.path.join(self.state, "app.varnex.desktop", "logs", "app.log"))
        except FileNotFoundError:
            return "(no app.log)"

    def wait_log(self, text, count=1):
        return wait_for("%d× %r in app.log" % (count, text), lambda: self.log().count(text) >= count)

    def staged_files(self):
        try:
            return sorted(os.listdir(self.updates))
        except FileNotFoundError:
            return []

    def end(self):
        for shell in self.shells:
            if not gone(shell.pid):
                # A relaunched shell is in its launcher's group, not one of its own: a shell left
                # running would take the next case's launch over.
                try:
                    group = os.getpgid(shell.pid)
                    if group != os.getpgrp():
                        os.killpg(group, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
            if shell.process is not None:
                shell.process.wait()
        if self.server.poll() is None:
            self.server.stdin.close()
            self.server.wait()


def expect_state(state, **members):
    """The state object, exactly: `checked` is a recent time in ms; the keys are in byte order."""
    check(list(state) == sorted(state), "the members are not in key order: %s" % list(state))
    got = dict(state)
    if "checked" in members:
        checked = got.pop("checked", None)
        check(isinstance(checked, int) and abs(checked - time.time() * 1000) < 120000,
              "\"checked\" is %r, not a recent time in ms" % checked)
        del members["checked"]
    check(got == members, "the state is %s, not %s" % (json.dumps(state), json.dumps(members)))


def check_by_hand(run, done):
    """update_check {byHand: true} until done(): a background check that still holds the single
    turn refuses it (the page is told the state as it stands), and trying again is harmless."""
    def attempt():
        check(run.invoke("update_check", {"byHand": True}) is None, "update_check did not answer null")
        return done()
    wait_for("a check by hand that was not refused", attempt)


def statuses(events):
    return [e["status"] for e in events]


# ---- cases ---------------------------------------------------------------------------------------

def case_install(args):
    """Mode install: staged at once, installed at quit, and the next start runs 1.42.0."""
    case = Case(args, release_folder(args))
    run = case.start()
    expect_state(run.loaded(), mode="install", status="none")
    case.open_gate()
    events = run.event("ready")
    check(statuses(events) == ["downloading", "ready"], "the events are %s" % events)
    expect_state(events[-1], checked=True, mode="install", notes=NOTES, status="ready", version="1.42.0")
    expect_state(run.invoke("update_state"), checked=True, mode="install", notes=NOTES, status="ready",
                 version="1.42.0")
    check(case.requests() == [MANIFEST_REQUEST, PACKAGE_REQUEST], "the requests were %s" % case.requests())
    check(case.staged_files() == ["1.42.0.update"], "the updates folder holds %s" % case.staged_files())
    check(plist_version(case.bundle) == "1.41.0", "the bundle changed before the quit")

    run.quit()
    log = case.log()
    check("[Updates] installing 1.42.0" in log and "[Updates] installed 1.42.0" in log,
          "no install in the log:\n" + log)
    check(plist_version(case.bundle) == "1.42.0", "the bundle is still " + plist_version(case.bundle))
    check(case.staged_files() == [], "the package stayed: %s" % case.staged_files())

    again = case.start()
    again.loaded()
    case.wait_log("[Updates] nothing newer")
    expect_state(again.invoke("update_state"), checked=True, mode="install", status="none")
    check(case.requests() == [MANIFEST_REQUEST, PACKAGE_REQUEST, MANIFEST_REQUEST],
          "the requests were %s" % case.requests())
    again.quit()


RENDERER = b"WEBKIT_DISABLE_DMABUF_RENDERER"


def case_notify_restart(args, user_renderer=False):
    """Mode notify: available, downloaded on request, then update_restart opens the new build.
    The relaunched shell gets the environment the user started the first with: the renderer
    variable only when the user set it, never the one the first shell chose for itself."""
    case = Case(args, release_folder(args), {"app.updates": "notify"})
    run = case.start(extra_env={RENDERER.decode(): "1"} if user_renderer else None)
    expect_state(run.loaded(), mode="notify", status="none")
    case.open_gate()
    events = run.event("available")
    check(statuses(events) == ["available"], "the events are %s" % events)
    expect_state(events[-1], checked=True, mode="notify", notes=NOTES, status="available", version="1.42.0")
    case.wait_log("[Updates] 1.42.0 available")
    check(case.requests() == [MANIFEST_REQUEST], "the requests were %s" % case.requests())

    check(run.invoke("update_download") is None, "update_download did not answer null")
    events = run.events()
    check(statuses(events) == ["available", "downloading", "ready"], "the events are %s" % events)
    expect_state(events[-1], checked=True, mode="notify", notes=NOTES, status="ready", version="1.42.0")
    check(case.requests() == [MANIFEST_REQUEST, PACKAGE_REQUEST], "the requests were %s" % case.requests())

    # No GPU under Xvfb: the first shell chose the software renderer for its web process.
    check(any(RENDERER in environment_of(pid) for pid in all_pids()
              if (process_stat(pid) or (0, 0))[1] == run.pid),
          "no process of the first shell's has %s" % RENDERER.decode())
    check(run.invoke("update_restart") is None, "update_restart did not answer null")
    wait_for("the old shell to exit", lambda: run.process.poll() is not None, 30)
    check(run.process.returncode == 0, "the old shell ended with status %s" % run.process.returncode)
    new = case.relaunched(run)
    check(plist_version(case.bundle) == "1.42.0", "the bundle is still " + plist_version(case.bundle))
    with open("/proc/%d/exe" % new.pid, "rb") as running, \
            open(os.path.join(args.fixtures, "new", "Varnex.app", "Contents", "MacOS", "varnex"), "rb") as built:
        check(running.read() == built.read(), "the relaunched process is not the 1.42.0 build")
    check(os.readlink("/proc/%d/exe" % new.pid) == os.path.join(case.bundle, "Contents", "MacOS", "varnex"),
          "the relaunched process runs " + os.readlink("/proc/%d/exe" % new.pid))
    renderer = environment_of(new.pid).get(RENDERER)
    check(renderer == (b"1" if user_renderer else None),
          "the relaunched shell started with %s=%r" % (RENDERER.decode(), renderer))
    new.loaded()
    case.wait_log("[Updates] nothing newer")
    expect_state(new.invoke("update_state"), checked=True, mode="notify", status="none")
    new.quit()


def case_never(args):
    """Mode never: the background check asks nothing; a check by hand finds, but does not fetch."""
    case = Case(args, release_folder(args), {"app.updates": "never"})
    case.open_gate()
    run = case.start()
    # The background check ran at start-up without a line or a request (it leaves no "checked").
    expect_state(run.loaded(), mode="never", status="none")
    check(case.requests() == [], "the background check asked the server: %s" % case.requests())
    check("[Updates]" not in case.log(), "the background check logged:\n" + case.log())
    check_by_hand(run, lambda: "checked" in run.events()[-1])
    events = run.events()
    check(statuses(events)[-1] == "available", "the events are %s" % events)
    expect_state(events[-1], checked=True, mode="never", notes=NOTES, status="available", version="1.42.0")
    check(case.requests() == [MANIFEST_REQUEST], "the requests were %s" % case.requests())
    check("[Updates] 1.42.0 available" in case.log(), "no \"available\" line:\n" + case.log())
    check(case.staged_files() == [], "something was staged: %s" % case.staged_files())
    run.quit()
    check(plist_version(case.bundle) == "1.41.0", "the bundle changed")


def case_offline(args):
    """Online services off: every check, by hand too, stops before the server."""
    case = Case(args, release_folder(args), {"app.onlineServices": "off"})
    case.open_gate()
    run = case.start()
    case.wait_log("[Updates] off, online services are disabled")
    expect_state(run.loaded(), mode="install", offline=True, status="none")
    check_by_hand(run, lambda: case.log().count("[Updates] off, online services are disabled") >= 2)
    expect_state(run.events()[-1], mode="install", offline=True, status="none")
    check(case.requests() == [], "the server was asked: %s" % case.requests())
    run.quit()


def signed_release(args, out, version, package_filter=None):
    """A release of new/Varnex.app signed by the test key as `version`, whatever its bundle says,
    its package filtered by `package_filter` (tarfile's filter)."""
    os.makedirs(out)
    source = os.path.join(args.fixtures, "new", "Varnex.app")
    package = os.path.join(out, PACKAGE)
    with tarfile.open(package, "w:gz") as tar:
        tar.add(source, arcname="Varnex.app", filter=package_filter)
    sig = package + ".sig"
    done = subprocess.run(["minisign", "-S", "-s", os.path.join(args.fixtures, "keys", "release.key"),
                           "-m", package, "-x", sig, "-t", "Varnex %s version:%s" % (version, version)],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    check(done.returncode == 0, "minisign -S failed: " + done.stdout + done.stderr)
    manifest = {"version": version, "notes": NOTES, "pub_date": "2024-05-01T00:00:00Z",
                "platforms": {"linux-x86_64": {
                    "url": "https://127.0.0.1:%d/app/%s" % (args.port, PACKAGE),
                    "signature": base64.b64encode(open(sig, "rb").read()).decode()}}}
    with open(os.path.join(out, "latest.json"), "w") as f:
        json.dump(manifest, f)


def signed_release_without_executable(args, out):
    """A package that passes the signature but not the install's shape check: no executable."""
    signed_release(args, out, "1.42.0",
                   lambda info: None if info.name == "Varnex.app/Contents/MacOS/varnex" else info)


def case_install_failed(args):
    """A failed install is remembered; the next run stages it again and says installFailed."""
    release = os.path.join(tempfile.mkdtemp(prefix="bad-shape-", dir=args.scratch), "release")
    signed_release_without_executable(args, release)
    case = Case(args, release)
    run = case.start()
    run.loaded()
    case.open_gate()
    expect_state(run.event("ready")[-1], checked=True, mode="install", notes=NOTES, status="ready",
                 version="1.42.0")
    run.quit()
    log = case.log()
    check("[error] [Updates] install failed: " in log, "no failed install in the log:\n" + log)
    check(read(os.path.join(case.updates, "install-failed.json")) == '{"version":"1.42.0"}',
          "install-failed.json holds %r" % read(os.path.join(case.updates, "install-failed.json")))
    check(plist_version(case.bundle) == "1.41.0", "the bundle changed")
    check(os.access(os.path.join(case.bundle, "Contents", "MacOS", "varnex"), os.X_OK),
          "the old executable is gone")

    again = case.start()
    again.loaded()
    case.wait_log("[Updates] 1.42.0 downloaded and verified")
    expect_state(again.invoke("update_state"), checked=True, installFailed=True, mode="install", notes=NOTES,
                 status="ready", version="1.42.0")
    check(case.staged_files() == ["1.42.0.update", "install-failed.json"],
          "the updates folder holds %s" % case.staged_files())
    again.quit()
    # Each run starts a fresh app.log.
    check("[error] [Updates] install failed: " in case.log(), "the second run did not try the install")
    shutil.rmtree(os.path.dirname(release), ignore_errors=True)


def case_tampered(args):
    """A package changed after signing is refused at download: nothing staged, the bundle intact."""
    release = os.path.join(tempfile.mkdtemp(prefix="tampered-", dir=args.scratch), "release")
    shutil.copytree(release_folder(args), release)
    with open(os.path.join(release, PACKAGE), "r+b") as package:
        package.seek(os.path.getsize(package.name) // 2)
        byte = package.read(1)
        package.seek(-1, io.SEEK_CUR)
        package.write(bytes([byte[0] ^ 0xFF]))
    case = Case(args, release)
    run = case.start()
    run.loaded()
    case.open_gate()
    events = run.event("none")
    check(statuses(events) == ["downloading", "none"], "the events are %s" % events)
    expect_state(events[-1], checked=True, mode="install", status="none")
    check("[error] [Updates] download refused: " in case.log(), "no refused download:\n" + case.log())
    check(case.requests() == [MANIFEST_REQUEST, PACKAGE_REQUEST], "the requests were %s" % case.requests())
    check(case.staged_files() == [], "something was staged: %s" % case.staged_files())
    run.quit()
    check("[Updates] installing" not in case.log(), "an install was tried")
    check(plist_version(case.bundle) == "1.41.0", "the bundle changed")
    shutil.rmtree(os.path.dirname(release), ignore_errors=True)


def case_mislabelled(args):
    """A release signed as 1.43.0 whose bundle says 1.42.0 is not installed: installed, it would
    report 1.42.0, and every start would fetch and "install" 1.43.0 again. The refusal is
    remembered, so the next run shows 1.43.0 available without fetching it again."""
    release = os.path.join(tempfile.mkdtemp(prefix="mislabelled-", dir=args.scratch), "release")
    signed_release(args, release, "1.43.0")
    case = Case(args, release)
    run = case.start()
    run.loaded()
    case.open_gate()
    expect_state(run.event("ready")[-1], checked=True, mode="install", notes=NOTES, status="ready",
                 version="1.43.0")
    run.quit()
    log = case.log()
    check("[error] [Updates] install failed: the package holds version 1.42.0, not the release's 1.43.0"
          in log, "no refused install in the log:\n" + log)
    check("[Updates] installed" not in log, "an install was reported:\n" + log)
    check(plist_version(case.bundle) == "1.41.0", "the bundle changed to " + plist_version(case.bundle))
    check(read(os.path.join(case.updates, "install-failed.json")) == '{"refused":true,"version":"1.43.0"}',
          "install-failed.json holds %r" % read(os.path.join(case.updates, "install-failed.json")))

    again = case.start()
    again.loaded()
    case.wait_log("[Updates] 1.43.0 available, not downloaded again: its package held another version")
    expect_state(again.invoke("update_state"), checked=True, mode="install", notes=NOTES,
                 status="available", version="1.43.0")
    check(case.requests() == [MANIFEST_REQUEST, PACKAGE_REQUEST, MANIFEST_REQUEST],
          "the requests were %s" % case.requests())
    check(case.staged_files() == ["install-failed.json"], "the updates folder holds %s" % case.staged_files())
    again.quit()
    check("[Updates] installing" not in case.log(), "the second run tried an install:\n" + case.log())
    shutil.rmtree(os.path.dirname(release), ignore_errors=True)


def case_read_only(args):
    """An updates folder that cannot take the file: the download is "not kept", not "refused"."""
    case = Case(args, release_folder(args))
    os.makedirs(case.updates)
    os.chmod(case.updates, 0o555)
    # Root ignores file modes unless it gives up the right to: the shell runs without it.
    wrap = ("setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner", "--") \
        if os.geteuid() == 0 else ()
    run = case.start(wrap)
    run.loaded()
    case.open_gate()
    events = run.event("none")
    check(statuses(events) == ["downloading", "none"], "the events are %s" % events)
    log = case.log()
    check("[error] [Updates] download not kept: " in log, "no \"download not kept\" line:\n" + log)
    check("download refused" not in log, "the download was called refused:\n" + log)
    check(case.staged_files() == [], "the updates folder holds %s" % case.staged_files())
    run.quit()
    check("[Updates] installing" not in case.log(), "an install was tried")
    os.chmod(case.updates, 0o755)


def case_relative_cache(args):
    """XDG_CACHE_HOME relative to the working folder the shell starts in: the updates folder is
    there, made absolute, and nothing goes to the home folder's default cache."""
    case = Case(args, release_folder(args))
    run = case.start(extra_env={"XDG_CACHE_HOME": "cache"}, cwd=case.folder)
    run.loaded()
    case.open_gate()
    run.event("ready")
    check(case.staged_files() == ["1.42.0.update"],
          "%s holds %s" % (case.updates, case.staged_files()))
    check(not os.path.exists(os.path.join(case.home, ".cache", "app.varnex.desktop")),
          "the run used the default cache folder")
    run.quit()
    check(plist_version(case.bundle) == "1.42.0", "the bundle is still " + plist_version(case.bundle))


def make_release_fixture(args):
    out = release_folder(args)
    shutil.rmtree(out, ignore_errors=True)
    make_release(args, os.path.join(args.fixtures, "new", "Varnex.app"), out)
    check(sorted(os.listdir(out)) == sorted(["latest.json", PACKAGE, PACKAGE + ".sig"]),
          "the release folder holds %s" % os.listdir(out))


CASES = {
    "make-release": make_release_fixture,
    "install": case_install,
    "notify-restart": case_notify_restart,
    "notify-restart-user-renderer": lambda args: case_notify_restart(args, user_renderer=True),
    "never": case_never,
    "offline": case_offline,
    "install-failed": case_install_failed,
    "tampered": case_tampered,
    "mislabelled": case_mislabelled,
    "read-only": case_read_only,
    "relative-cache": case_relative_cache,
}


def main():
    return run_case(CASES, ("--fixtures", "--release-tool", "--node", ("--port", int), "--scratch"),
                    current=lambda: Case.current,
                    report=lambda case: "--- app.log ---\n" + case.log(),
                    end=lambda case: case.end())


if __name__ == "__main__":
    sys.exit(main())
