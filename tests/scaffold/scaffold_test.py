#!/usr/bin/python3
"""The new-app walk, as an app author goes it, on fresh folders outside the shell's tree:
scripts/new-app, a build of its own with -DVARNEX_APP, a development run under the virtual
display, the package, an install into a scratch prefix started from its desktop entry, and a
signed release 1.0.1 served over HTTPS on 127.0.0.1 that the installed copy updates itself to.
Run inside scripts/lib/with-session.sh.

  scaffold_test.py refusals|walk --source SHELL [--scratch DIR]
"""
import argparse
import base64
import http.server
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.parse


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "desktop"))
import shell_test  # noqa: E402
from shell_test import Failure, check  # noqa: E402


def wait_for(what, probe, timeout=60.0):
    """The desktop layer's wait, with a builder's patience: the walk builds and installs."""
    return shell_test.wait_for(what, probe, timeout)


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def tool(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          **kwargs)
    check(done.returncode == 0, "%s failed (%d):\n%s%s" % (" ".join(command), done.returncode,
                                                          done.stdout[-4000:], done.stderr[-4000:]))
    return done.stdout


def new_app(args, *words):
    return subprocess.run([os.path.join(args.source, "scripts", "new-app")] + list(words),
                          capture_output=True, text=True, stdin=subprocess.DEVNULL)


def listing(folder):
    """Every path under `folder` with its bytes, to show that a refusal wrote nothing."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            out[path] = read(path) if os.path.isfile(path) else None
    return out


# ---- bad input -------------------------------------------------------------------------------

def case_refusals(args):
    work = tempfile.mkdtemp(prefix="scaffold-", dir=args.scratch)
    taken = os.path.join(work, "taken")
    os.makedirs(taken)
    with open(os.path.join(taken, "notes.txt"), "w") as f:
        f.write("mine\n")
    fresh = os.path.join(work, "fresh")
    inside = os.path.join(args.source, "my-app")
    good = ["--name", "Notes", "--id", "org.example.Notes"]
    cases = [
        ([taken] + good, "is not empty"),
        ([inside] + good, "is inside the shell's tree"),
        ([os.path.join(args.source, "examples", "..", "..", os.path.basename(args.source),
                       "nested")] + good, "is inside the shell's tree"),
        ([fresh, "--name", "a/b", "--id", "org.example.Notes"], "cannot name a bundle folder"),
        ([fresh, "--name", ".hidden", "--id", "org.example.Notes"], "cannot name a bundle folder"),
        ([fresh, "--name", "", "--id", "org.example.Notes"], "is empty"),
        ([fresh, "--name", "Notes\n", "--id", "org.example.Notes"], "begins or ends with a space"),
        ([fresh, "--name", "\u65e5\u8a18", "--id", "org.example.Notes"], "give one with --program"),
        ([fresh, "--name", "Notes", "--id", "notes"], "is not a reverse-domain id"),
        ([fresh, "--name", "Notes", "--id", "org.example.9notes"], "is not a reverse-domain id"),
        ([fresh, "--name", "Notes", "--id", "org..Notes"], "is not a reverse-domain id"),
        ([fresh, "--name", "Notes", "--id", "org.example.Notes/x"], "is not a reverse-domain id"),
        ([fresh] + good + ["--program", "My Notes"], "is not a package and file name"),
        ([fresh] + good + ["--engine", "ruby"], "the engine 'ruby' is none of node, python, sh"),
    ]
    before = listing(work)
    for words, refusal in cases:
        done = new_app(args, *words)
        check(done.returncode == 2 and refusal in done.stderr and "nothing was written" in
              done.stderr, "new-app %r: status %d, %r (expected %r)"
              % (words, done.returncode, done.stderr, refusal))
    check(listing(work) == before, "a refused new-app changed %s" % work)
    check(not os.path.exists(inside), "a refused new-app made " + inside)

    # A folder that exists and is empty is taken, and so is a name the program must spell.
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    done = new_app(args, empty, "--name", "\u65e5\u8a18", "--id", "org.example.Nikki",
                   "--program", "nikki", "--engine", "python")
    check(done.returncode == 0, "new-app into an empty folder: %s" % done.stderr)
    with open(os.path.join(empty, "app.json")) as f:
        described = json.load(f)
    check(described["name"] == "\u65e5\u8a18" and described["program"] == "nikki" and
          described["version"] == "1.0.0" and "updates" not in described,
          "the description is %r" % described)
    shutil.rmtree(work)


# ---- the walk --------------------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Walk:
    """The folders of one walk: the apps, their one build folder, keys, homes and the prefix."""

    def __init__(self, args):
        self.args = args
        self.folder = tempfile.mkdtemp(prefix="scaffold-walk-", dir=args.scratch)
        self.build = os.path.join(self.folder, "build")
        self.processes = []
        self.server = None
        self.servers = []
        self.jobs = str(max(1, min(4, os.cpu_count() or 2)))

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def environment(self, home):
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("VARNEX_", "WEBKIT_", "XDG_CACHE", "XDG_CONFIG",
                                       "XDG_STATE"))}
        env.update(HOME=home, no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
        return env

    def configure_and_build(self, app, *options):
        tool(["cmake", "-S", self.args.source, "-B", self.build, "-G", "Ninja",
              "-DVARNEX_APP=" + os.path.join(app, "app.json")] + list(options))
        tool(["cmake", "--build", self.build, "-j", self.jobs, "--target", "varnex",
              "varnex_plist", "varnex_demo_engine", "varnex_icons", "varnex_desktop_files",
              "write-desktop-entry", "varnex-release"])
        # The author's README builds into the app's own build/: there, it is this one.
        link = os.path.join(app, "build")
        if not os.path.islink(link):
            os.symlink(self.build, link)

    def start(self, command, home, log):
        process = subprocess.Popen(command, env=self.environment(home), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=open(log, "w"),
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def stop(self, process):
        """SIGTERM: a quit, as at logout (the run script hands it to the shell it runs)."""
        os.kill(process.pid, signal.SIGTERM)
        wait_for("the run to end", lambda: process.poll() is not None, 30)
        return process.returncode

    def end(self):
        for process in self.processes:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        for server in self.servers + ([self.server] if self.server else []):
            server.shutdown()
        self.servers, self.server = [], None


def window_titled(title):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                           "^%s$" % re.escape(title)], capture_output=True, text=True)
    return done.returncode == 0 and done.stdout.split()


def generate(walk, kind, name, app_id):
    app = walk.path(kind)
    done = new_app(walk.args, app, "--name", name, "--id", app_id, "--engine", kind)
    check(done.returncode == 0, "new-app --engine %s: %s" % (kind, done.stderr))
    # The page's script checks against the shell's page API as the README says.
    tool(["tsc", "-p", app])
    return app


def development_run(walk, app, name, version, watch=False):
    """./run: the window shows with the app's title, and the page shows app.info's version."""
    home = walk.path("home-" + os.path.basename(app))
    os.makedirs(home, exist_ok=True)
    log = walk.path(os.path.basename(app) + "-run.txt")
    run = walk.start([os.path.join(app, "run")] + (["--watch"] if watch else []), home, log)
    shown = "[engine] the page shows %s %s" % (name, version)
    wait_for("%r from the development run:\n%s" % (shown, log), lambda: shown in read(log))
    wait_for("the window titled %r" % name, lambda: window_titled(name))
    check("development run" in read(log), "no development start line:\n" + read(log))
    return run, log, shown


def case_walk(args):
    walk = Walk(args)
    Walk.current = walk
    port = free_port()
    base = "https://127.0.0.1:%d/app" % port

    # Keys: the release key pair (minisign) and a private CA for the loopback server.
    keys = walk.path("keys")
    os.makedirs(keys)
    tool(["minisign", "-G", "-W", "-p", os.path.join(keys, "walk.pub"), "-s",
          os.path.join(keys, "walk.key")])
    ca, server_key, server_cert = (os.path.join(keys, n) for n in ("ca.crt", "server.key",
                                                                   "server.crt"))
    tool(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
          "-nodes", "-keyout", os.path.join(keys, "ca.key"), "-out", ca, "-days", "2",
          "-subj", "/CN=Walk CA", "-addext", "basicConstraints=critical,CA:TRUE",
          "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    tool(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
          "-keyout", server_key, "-out", os.path.join(keys, "server.csr"), "-subj", "/CN=127.0.0.1"])
    with open(os.path.join(keys, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    tool(["openssl", "x509", "-req", "-in", os.path.join(keys, "server.csr"), "-CA", ca,
          "-CAkey", os.path.join(keys, "ca.key"), "-CAcreateserial", "-out", server_cert,
          "-days", "2", "-extfile", os.path.join(keys, "server.ext")])

    # The full walk with a Node engine; updates turned on as the README says.
    name, app_id = "Walk Notes", "org.example.WalkNotes"
    app = generate(walk, "node", name, app_id)
    description_path = os.path.join(app, "app.json")
    with open(description_path) as f:
        description = json.load(f)
    check("updates" not in description, "a new app names updates: %r" % description)
    with open(os.path.join(keys, "walk.pub"), "rb") as f:
        pubkey = base64.b64encode(f.read()).decode()
    description["updates"] = {"endpoint": base + "/latest.json", "pubkey": pubkey}
    with open(description_path, "w") as f:
        json.dump(description, f, indent=2)
    walk.configure_and_build(app, "-DVARNEX_UPDATE_CA_FILE=" + ca)

    run, log, _ = development_run(walk, app, name, "1.0.0", watch=True)
    # --watch: an edit of the engine's files starts the run again, with the edit.
    page = os.path.join(app, "engine", "page", "index.html")
    with open(page) as f:
        text = f.read()
    with open(page, "w") as f:
        f.write(text.replace("<h1>", "<h1 class=\"edited\">"))
    wait_for("the watched run to start again:\n" + log,
             lambda: "run: engine/ changed: starting again" in read(log) and
             read(log).count("[engine] the page shows %s 1.0.0" % name) >= 2)
    check(walk.stop(run) == 0, "the watched run's quit ended with status %s" % run.returncode)
    check(not window_titled(name), "the window stayed after the run ended")

    # Package.
    dist = walk.path("dist")
    tool([os.path.join(args.source, "scripts", "package"), "--build", walk.build, "--out", dist])
    debs = [n for n in os.listdir(dist) if n.startswith("walknotes_1.0.0_") and n.endswith(".deb")]
    check(len(debs) == 1, "dist holds %s" % os.listdir(dist))
    fields = tool(["dpkg-deb", "--field", os.path.join(dist, debs[0]), "Package", "Depends"])
    check("Package: walknotes" in fields and "nodejs" in fields, "the package says " + fields)

    # Install into a scratch prefix the user owns (so the copy updates itself), and start it
    # from its desktop entry.
    prefix = walk.path("prefix")
    tool(["cmake", "--install", walk.build, "--prefix", prefix])
    entry = read(os.path.join(prefix, "share", "applications", app_id + ".desktop"))
    exec_line = re.search(r"^Exec=(\S+)", entry, re.M)
    check(exec_line, "the desktop entry has no Exec line:\n" + entry)
    home = walk.path("home-installed")
    os.makedirs(home)
    app_log = os.path.join(home, ".local", "state", app_id, "logs", "app.log")

    def installed_run(version):
        process = walk.start([exec_line.group(1)], home, walk.path("installed-%s.txt" % version))
        shown = "[engine] the page shows %s %s" % (name, version)
        wait_for("%r in the installed copy's log" % shown, lambda: shown in read(app_log))
        wait_for("the installed window", lambda: window_titled(name))
        check(re.search(r"\[Start\] %s %s \(commit [0-9a-f]{40}\), engine .+/varnex-engine, packaged run"
                        % (re.escape(name), re.escape(version)), read(app_log)),
              "no start line in the log:\n" + read(app_log))
        return process

    first = installed_run("1.0.0")
    check(walk.stop(first) == 0, "the installed copy's quit ended with status %s" % first.returncode)

    # Release 1.0.1: the version raised in the description, built, signed, served.
    description["version"] = "1.0.1"
    with open(description_path, "w") as f:
        json.dump(description, f, indent=2)
    walk.configure_and_build(app, "-DVARNEX_UPDATE_CA_FILE=" + ca)
    release = walk.path("release")
    tool([os.path.join(walk.build, "varnex-release"), "--bundle",
          os.path.join(walk.build, name + ".app"), "--key", os.path.join(keys, "walk.key"),
          "--base-url", base, "--out", release, "--notes", "The first update"])
    check(sorted(os.listdir(release)) == sorted(["latest.json", name + "-1.0.1.app.tar.gz",
                                                 name + "-1.0.1.app.tar.gz.sig"] +
                                                [n for n in os.listdir(release)
                                                 if n.endswith(".debug.tar.gz")]),
          "the release folder holds %s" % os.listdir(release))
    with open(os.path.join(release, "latest.json")) as f:
        offered = json.load(f)["platforms"]["linux-x86_64"]["url"]
    check(offered == base + "/Walk%20Notes-1.0.1.app.tar.gz", "the manifest offers " + offered)
    walk.server = serve(release, port, server_cert, server_key)

    # The installed 1.0.0 finds 1.0.1, stages it, installs it at quit; the next start runs it.
    second = installed_run("1.0.0")
    staged = os.path.join(home, ".cache", app_id, "updates", "1.0.1.update")
    wait_for("1.0.1 staged at " + staged, lambda: os.path.exists(staged))
    check(walk.stop(second) == 0, "the quit ended with status %s" % second.returncode)
    check("[Updates] installed 1.0.1" in read(app_log), "no install in the log:\n" + read(app_log))
    third = installed_run("1.0.1")
    walk.stop(third)

    # The other engines: generated, built (the same build folder, so only the app's own parts
    # build again) and run.
    for kind, other_name, other_id in (("python", "Walk Python", "org.example.WalkPython"),
                                       ("sh", "Walk Shell", "org.example.WalkShell")):
        other = generate(walk, kind, other_name, other_id)
        if kind == "python":
            stranger = stranger_origin(walk, other)
        walk.configure_and_build(other)
        run, _, _ = development_run(walk, other, other_name, "1.0.0")
        if kind == "python":
            refusal = wait_for("the other origin's app.info", lambda: stranger.answers or None)
            check(refusal == ["not allowed: app.info"], "the other origin got %r" % refusal)
        walk.stop(run)
    walk.end()
    shutil.rmtree(walk.folder, ignore_errors=True)


def stranger_origin(walk, app):
    """An origin the window may show (the description's windowOrigins) but that is granted
    nothing: the app's page goes there once it has shown its version, and the page there asks
    app.info. Its answer comes back to the server here."""
    answers = []

    class Stranger(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            page = (b"<!doctype html><title>elsewhere</title><script>"
                    b"window.varnex.invoke('app.info').then((v) => 'resolved ' + JSON.stringify(v),"
                    b" (e) => String(e)).then((text) => fetch('/answer', {method: 'POST', body: text}));"
                    b"</script>")
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            answers.append(self.rfile.read(length).decode())
            self.send_response(204)
            self.end_headers()

        def log_message(self, format, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Stranger)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    walk.servers.append(server)
    stranger = server.server_address
    origin = "http://127.0.0.1:%d" % stranger[1]
    description_path = os.path.join(app, "app.json")
    with open(description_path) as f:
        description = json.load(f)
    description["windowOrigins"] = [origin]
    with open(description_path, "w") as f:
        json.dump(description, f, indent=2)
    script = os.path.join(app, "engine", "page", "app.js")
    with open(script) as f:
        text = f.read()
    check("showVersion().catch(" in text, "app.js changed: " + text)
    with open(script, "w") as f:
        f.write(text.replace("showVersion().catch(", "showVersion().then(() => { location.href = %s; })"
                             ".catch(" % json.dumps(origin + "/")))
    server.answers = answers
    return server


def serve(folder, port, cert, key):
    """The release folder over HTTPS on 127.0.0.1:`port`, under /app/."""
    class Release(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            name = urllib.parse.unquote(self.path.split("?")[0])
            path = os.path.join(folder, os.path.basename(name))
            if not name.startswith("/app/") or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, format, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Release)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


Walk.current = None

CASES = {"refusals": case_refusals, "walk": case_walk}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--source", required=True)
    # Outside the shell's tree, where an author's app folder is (the build folder may be inside).
    parser.add_argument("--scratch", default=tempfile.gettempdir())
    args = parser.parse_args()
    os.makedirs(args.scratch, exist_ok=True)
    try:
        CASES[args.case](args)
    except Failure as failure:
        print("FAILED: %s" % failure)
        walk = Walk.current
        if walk:
            for name in sorted(os.listdir(walk.folder)):
                if name.endswith(".txt"):
                    print("--- %s ---\n%s" % (name, read(walk.path(name))[-3000:]))
        return 1
    finally:
        if Walk.current:
            Walk.current.end()
    print("passed: " + args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
