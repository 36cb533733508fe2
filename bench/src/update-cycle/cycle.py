#!/usr/bin/python3
"""Update cycles of the packaged shell on a 100 MB release over HTTPS on 127.0.0.1, beside the
same work done by hand, in alternating rounds (the order turns each round). Prints the medians
of each step and the median, minimum and maximum of the per-round ratios.

  service  the packaged 1.41.0 bundle checks, downloads, verifies and stages 1.42.0, then at
           quit verifies it again, unpacks it, flushes it to disk and swaps it in; each round
           starts from a fresh copy of the old bundle and fresh folders, and is checked once:
           the log must say "installed 1.42.0"
  by hand  curl the manifest and the package, `minisign -Vm` once, then the faster of
           `bsdtar -xf` and `tar -I pigz -xf` (which goes first turns each round), each
           followed by `sync -f` and checked once: the padding must come out whole

Goals: the cycle and the install at quit no slower than the same work by hand.

usage: cycle.py BUILD_DIR [MEGABYTES] [ROUNDS]   (inside scripts/lib/with-session.sh: the shell
needs a display)
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SERVER = os.path.join(ROOT, "tests", "updates", "release_server.js")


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


def spread(values):
    return "median %.2f, min %.2f, max %.2f" % (statistics.median(values), min(values), max(values))


def goal(name, value, limit=1.0):
    print("  goal: %s <= %.2fx: %s (%.2fx)" % (name, limit, "met" if value <= limit else "NOT met", value))


class Cycle:
    def __init__(self, build, work, megabytes):
        self.build, self.work = build, work
        self.fixtures = os.path.join(build, "update-test")
        self.keys = os.path.join(self.fixtures, "keys")
        self.port = 47831
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("VARNEX_UPDATE_TEST_PORT:"):
                    self.port = int(line.split("=", 1)[1])
        # The newer bundle, padded with incompressible bytes, and its signed release.
        new = os.path.join(work, "new", "Varnex.app")
        shutil.copytree(os.path.join(self.fixtures, "new", "Varnex.app"), new, symlinks=True)
        with open(os.path.join(new, "Contents", "Resources", "pad"), "wb") as pad:
            for _ in range(megabytes):
                pad.write(os.urandom(1 << 20))
        self.pad = megabytes << 20
        self.release = os.path.join(work, "release")
        self.t_release = timed([os.path.join(build, "varnex-release"), "--bundle", new, "--key",
                                os.path.join(self.keys, "release.key"), "--base-url",
                                "https://127.0.0.1:%d/app" % self.port, "--out", self.release])
        self.package = next(f for f in os.listdir(self.release) if f.endswith(".tar.gz"))
        self.size = os.path.getsize(os.path.join(self.release, self.package))
        self.requests = os.path.join(work, "requests.jsonl")
        open(self.requests, "w").close()
        gate = os.path.join(work, "gate")
        open(gate, "w").close()
        self.server = subprocess.Popen(["node", SERVER, str(self.port), os.path.join(self.keys, "server.crt"),
                                        os.path.join(self.keys, "server.key"), self.release, self.requests, gate],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        said = self.server.stdout.readline().strip()
        if said != "listening":
            sys.exit("the release server did not start: " + said)
        self.shell = None

    def settle(self):
        # Untimed: neither side pays for what the other left unflushed.
        subprocess.run(["sync", "-f", self.work], check=True)

    def service(self):
        round_dir = tempfile.mkdtemp(dir=self.work, prefix="service-")
        bundle = os.path.join(round_dir, "apps", "Varnex.app")
        shutil.copytree(os.path.join(self.fixtures, "old", "Varnex.app"), bundle, symlinks=True)
        home = os.path.join(round_dir, "home")
        os.makedirs(os.path.join(home, ".varnex"))
        env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(round_dir, "cache"),
                   XDG_CONFIG_HOME=os.path.join(round_dir, "config"),
                   XDG_STATE_HOME=os.path.join(round_dir, "state"), no_proxy="127.0.0.1",
                   NO_PROXY="127.0.0.1")
        open(self.requests, "w").close()
        self.settle()

        log = os.path.join(round_dir, "state", "app.varnex.desktop", "logs", "app.log")

        def log_has(text):
            try:
                with open(log) as f:
                    return text in f.read()
            except FileNotFoundError:
                return False

        def asked():
            with open(self.requests) as f:
                return f.read().strip() != ""

        t0 = time.monotonic()
        self.shell = subprocess.Popen([os.path.join(bundle, "Contents", "MacOS", "varnex")], env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
        t_asked = poll("the manifest request", asked)
        t_staged = poll("the staged release", lambda: log_has("[Updates] 1.42.0 downloaded and verified"))
        t_quit = time.monotonic()
        self.shell.send_signal(signal.SIGTERM)
        self.shell.wait(120)
        t_exit = time.monotonic()
        self.shell = None
        if not log_has("[Updates] installed 1.42.0"):
            sys.exit("the install failed:\n" + (open(log).read() if os.path.exists(log) else "(no log)"))
        shutil.rmtree(round_dir)
        return {"start": t_asked - t0, "staged": t_staged - t_asked, "installed": t_exit - t_quit,
                "total": t_staged - t_asked + t_exit - t_quit}

    def by_hand(self, r):
        hand = tempfile.mkdtemp(dir=self.work, prefix="hand-")
        base = "https://127.0.0.1:%d/app/" % self.port
        curl = ["curl", "-sSf", "--noproxy", "127.0.0.1", "--cacert", os.path.join(self.keys, "ca.crt")]
        package = os.path.join(hand, self.package)
        shutil.copy(os.path.join(self.release, self.package + ".sig"), hand)
        self.settle()
        t = {"manifest": timed(curl + ["-o", os.path.join(hand, "latest.json"), base + "latest.json"]),
             "package": timed(curl + ["-o", package, base + self.package]),
             "verify": timed(["minisign", "-Vm", package, "-x", package + ".sig", "-p",
                              os.path.join(self.keys, "release.pub"), "-q"])}
        tools = [("bsdtar", ["bsdtar", "-xf"]), ("pigz", ["tar", "-I", "pigz", "-xf"])]
        for name, tool in tools[r % 2:] + tools[:r % 2]:
            out = os.path.join(hand, name)
            os.makedirs(out)
            self.settle()
            t[name] = timed(tool + [package, "-C", out]) + timed(["sync", "-f", out])
            with open(os.path.join(out, "Varnex.app", "Contents", "Resources", "pad"), "rb") as f:
                f.seek(0, os.SEEK_END)
                if f.tell() != self.pad:
                    sys.exit("%s left a pad of %d bytes, not %d" % (name, f.tell(), self.pad))
        t["extract"] = min(t["bsdtar"], t["pigz"])
        t["total"] = t["manifest"] + t["package"] + t["verify"] + t["extract"]
        shutil.rmtree(hand)
        return t

    def close(self):
        if self.shell is not None and self.shell.poll() is None:
            os.killpg(self.shell.pid, signal.SIGKILL)
            self.shell.wait()
        if self.server.poll() is None:
            self.server.stdin.close()
            self.server.wait()


def main():
    build = os.path.abspath(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    work = tempfile.mkdtemp(prefix="varnex-update-cycle-")
    cycle = None
    try:
        cycle = Cycle(build, work, megabytes)
        service, hand = [], []
        for r in range(rounds):
            if r % 2 == 0:
                service.append(cycle.service())
                hand.append(cycle.by_hand(r))
            else:
                hand.append(cycle.by_hand(r))
                service.append(cycle.service())

        med = lambda rows, key: "%6.0f ms" % (statistics.median(x[key] for x in rows) * 1000)
        print("update cycle, %d MB incompressible padding, package %.1f MB, loopback HTTPS, %d rounds"
              % (megabytes, cycle.size / 1e6, rounds))
        print("  varnex-release (pack + sign, once)    %6.0f ms" % (cycle.t_release * 1000))
        print("service (medians):")
        print("  start -> manifest request             " + med(service, "start"))
        print("  manifest request -> staged            " + med(service, "staged") +
              "   (check + download + verify + write)")
        print("  quit -> exited, installed             " + med(service, "installed") +
              "   (engine stop + verify again + private copy + extract + flush + swap)")
        print("  check -> installed                    " + med(service, "total"))
        print("by hand (medians):")
        print("  curl latest.json                      " + med(hand, "manifest"))
        print("  curl package                          " + med(hand, "package"))
        print("  minisign -Vm                          " + med(hand, "verify"))
        print("  bsdtar -xf + sync -f                  " + med(hand, "bsdtar"))
        print("  tar -I pigz -xf + sync -f             " + med(hand, "pigz"))
        print("  sum, with the faster extraction       " + med(hand, "total"))
        ratio = [s["total"] / h["total"] for s, h in zip(service, hand)]
        print("service / by hand, per round: " + spread(ratio))
        install = [s["installed"] / (h["verify"] + h["extract"]) for s, h in zip(service, hand)]
        print("quit -> installed / (minisign -Vm + faster extraction), per round: " + spread(install))
        goal("check -> installed / by hand (median)", statistics.median(ratio))
        goal("quit -> installed / (minisign -Vm + faster extraction) (median)", statistics.median(install))
    finally:
        if cycle is not None:
            cycle.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
