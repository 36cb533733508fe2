#!/usr/bin/python3
"""One update cycle of the packaged shell on a 100 MB release over HTTPS on 127.0.0.1, beside the
same work done by hand (curl, minisign -Vm, tar xzf). Prints figures in milliseconds.

usage: cycle.py BUILD_DIR [MEGABYTES]   (inside scripts/lib/with-session.sh: the shell needs a display)
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SERVER = os.path.join(ROOT, "tests", "updates", "release_server.js")


def ms(seconds):
    return "%8.0f ms" % (seconds * 1000)


def poll(what, probe, timeout=120):
    deadline = time.monotonic() + timeout
    while not probe():
        if time.monotonic() > deadline:
            sys.exit("timed out waiting for " + what)
        time.sleep(0.005)
    return time.monotonic()


def timed(argv, **kw):
    start = time.monotonic()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
    return time.monotonic() - start


def main():
    build = os.path.abspath(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    fixtures = os.path.join(build, "update-test")
    keys = os.path.join(fixtures, "keys")
    port = 47831
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("VARNEX_UPDATE_TEST_PORT:"):
                port = int(line.split("=", 1)[1])
    work = tempfile.mkdtemp(prefix="varnex-update-cycle-")
    server = shell = None
    try:
        # The newer bundle, padded with incompressible bytes, and its signed release.
        new = os.path.join(work, "new", "Varnex.app")
        shutil.copytree(os.path.join(fixtures, "new", "Varnex.app"), new, symlinks=True)
        with open(os.path.join(new, "Contents", "Resources", "pad"), "wb") as pad:
            for _ in range(megabytes):
                pad.write(os.urandom(1 << 20))
        release = os.path.join(work, "release")
        t_release = timed([os.path.join(build, "varnex-release"), "--bundle", new, "--key",
                           os.path.join(keys, "release.key"), "--base-url",
                           "https://127.0.0.1:%d/app" % port, "--out", release])
        package = next(f for f in os.listdir(release) if f.endswith(".tar.gz"))
        size = os.path.getsize(os.path.join(release, package))

        requests = os.path.join(work, "requests.jsonl")
        open(requests, "w").close()
        gate = os.path.join(work, "gate")
        open(gate, "w").close()
        server = subprocess.Popen(["node", SERVER, str(port), os.path.join(keys, "server.crt"),
                                   os.path.join(keys, "server.key"), release, requests, gate],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        said = server.stdout.readline().strip()
        if said != "listening":
            sys.exit("the release server did not start: " + said)

        # The service: the packaged 1.41.0 bundle checks, downloads, verifies and stages, then
        # installs at quit.
        apps = os.path.join(work, "apps")
        bundle = os.path.join(apps, "Varnex.app")
        shutil.copytree(os.path.join(fixtures, "old", "Varnex.app"), bundle, symlinks=True)
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".varnex"))
        log = os.path.join(work, "state", "app.varnex.desktop", "logs", "app.log")
        env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(work, "cache"),
                   XDG_STATE_HOME=os.path.join(work, "state"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"), no_proxy="127.0.0.1",
                   NO_PROXY="127.0.0.1")

        def log_has(text):
            try:
                with open(log) as f:
                    return text in f.read()
            except FileNotFoundError:
                return False

        def asked():
            with open(requests) as f:
                return f.read().strip() != ""

        t0 = time.monotonic()
        shell = subprocess.Popen([os.path.join(bundle, "Contents", "MacOS", "varnex")], env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        t_asked = poll("the manifest request", asked)
        t_staged = poll("the staged release", lambda: log_has("[Updates] 1.42.0 downloaded and verified"))
        t_quit = time.monotonic()
        shell.send_signal(signal.SIGTERM)
        shell.wait(120)
        t_exit = time.monotonic()
        if not log_has("[Updates] installed 1.42.0"):
            sys.exit("the install failed:\n" + open(log).read())

        # By hand: the same transfers, the signature check and the extraction.
        hand = os.path.join(work, "hand")
        os.makedirs(os.path.join(hand, "out"))
        base = "https://127.0.0.1:%d/app/" % port
        curl = ["curl", "-sSf", "--noproxy", "127.0.0.1", "--cacert", os.path.join(keys, "ca.crt")]
        t_manifest = timed(curl + ["-o", os.path.join(hand, "latest.json"), base + "latest.json"])
        t_curl = timed(curl + ["-o", os.path.join(hand, package), base + package])
        shutil.copy(os.path.join(release, package + ".sig"), hand)
        t_verify = timed(["minisign", "-Vm", os.path.join(hand, package), "-x",
                          os.path.join(hand, package + ".sig"), "-p", os.path.join(keys, "release.pub")])
        t_tar = timed(["tar", "xzf", os.path.join(hand, package), "-C", os.path.join(hand, "out")])

        print("update cycle, %d MB incompressible padding, package %.1f MB, loopback HTTPS"
              % (megabytes, size / 1e6))
        print("  varnex-release (pack + sign)       %s" % ms(t_release))
        print("service:")
        print("  start -> manifest request          %s" % ms(t_asked - t0))
        print("  manifest request -> staged         %s   (check + download + verify + write)"
              % ms(t_staged - t_asked))
        print("  quit -> exited, installed          %s   (engine stop + verify again + extract + swap)"
              % ms(t_exit - t_quit))
        print("  check -> installed (sum)           %s" % ms(t_staged - t_asked + t_exit - t_quit))
        print("by hand:")
        print("  curl latest.json                   %s" % ms(t_manifest))
        print("  curl package                       %s" % ms(t_curl))
        print("  minisign -Vm                       %s" % ms(t_verify))
        print("  tar xzf                            %s" % ms(t_tar))
        hand_total = t_manifest + t_curl + t_verify + t_tar
        print("  sum                                %s" % ms(hand_total))
        print("ratio service / by hand              %8.2f" % ((t_staged - t_asked + t_exit - t_quit) / hand_total))
    finally:
        if shell is not None and shell.poll() is None:
            os.killpg(shell.pid, signal.SIGKILL)
            shell.wait()
        if server is not None and server.poll() is None:
            server.stdin.close()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
