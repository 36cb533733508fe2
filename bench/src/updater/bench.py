#!/usr/bin/python3
"""The updater's pieces beside the tools that do the same work, every side a whole process, in
alternating rounds (the order turns each round), with the median, minimum and maximum of the
per-round ratios.

  verify          build/updater-verify beside `minisign -Vm`, on the same 100+ MB package, warm
                  cache; also with the private copy the exit makes, and at several read sizes
  extract+install build/updater-install (unpack, check, flush every file and folder, exchange)
                  beside `bsdtar -xf` and `tar -I pigz -xf`, each followed by `sync -f` so both
                  sides are on disk; and all three without any flush, in the same rotation, so
                  each round gives what the flushes cost; and the exchange timed by itself
  download        the peak unique set size of a loopback HTTPS download of 10 MB beside 100 MB
  kill trials     SIGKILL at random instants of an install always leaves a launchable bundle

usage: bench.py BUILD_DIR [ROUNDS]   (run through bench/updater)
"""
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def run(argv, **kw):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, **kw)


def timed(*commands):
    """Wall time in ms of the commands run one after the other, each waited for."""
    start = time.perf_counter()
    for argv in commands:
        run(argv)
    return (time.perf_counter() - start) * 1000


def spread(values):
    return "median %.2f, min %.2f, max %.2f" % (statistics.median(values), min(values), max(values))


def goal(name, value, limit, unit="x"):
    met = value <= limit
    print("  goal: %s <= %.2f%s: %s (%.2f%s)" % (name, limit, unit, "met" if met else "NOT met", value, unit))


def make_bundle(folder, megabytes, version):
    app = os.path.join(folder, "Varnex.app")
    os.makedirs(os.path.join(app, "Contents", "MacOS"))
    os.makedirs(os.path.join(app, "Contents", "Resources", "small"))
    with open(os.path.join(app, "Contents", "Info.plist"), "w") as f:
        f.write("<plist><dict><key>CFBundleExecutable</key><string>varnex</string>"
                "<key>CFBundleShortVersionString</key><string>%s</string></dict></plist>\n" % version)
    exe = os.path.join(app, "Contents", "MacOS", "varnex")
    with open(exe, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(exe, 0o755)
    # Base64 of random bytes: gzip takes it to about three quarters, so the package stays large,
    # and inflating it is as slow as inflating real binaries.
    subprocess.run("head -c %dM /dev/urandom | base64 -w 76 > '%s'"
                   % (megabytes, os.path.join(app, "Contents", "Resources", "big")), shell=True, check=True)
    for i in range(200):
        with open(os.path.join(app, "Contents", "Resources", "small", "f%d" % i), "wb") as f:
            f.write(os.urandom(2048).hex().encode())
    return app


class Bench:
    def __init__(self, build, work, rounds):
        self.build, self.work, self.rounds = build, work, rounds
        self.tool = lambda name: os.path.join(build, name)

    def prepare(self):
        w = self.work
        run(["minisign", "-G", "-W", "-p", w + "/k.pub", "-s", w + "/k.key"])
        www = os.path.join(w, "www")
        for megabytes, version in ((99, "1.42.0"), (10, "1.10.0")):
            app = make_bundle(os.path.join(w, "b%d" % megabytes), megabytes, version)
            run([self.tool("varnex-release"), "--bundle", app, "--key", w + "/k.key",
                 "--base-url", "https://127.0.0.1/files", "--out", www])
        self.pkg = os.path.join(www, "Varnex-1.42.0.app.tar.gz")
        self.pkg10 = os.path.join(www, "Varnex-1.10.0.app.tar.gz")
        fs = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", w], capture_output=True, text=True).stdout.strip()
        print("package %.1f MB (%.1f MB unpacked), 10 MB case %.1f MB; work folder on %s, %d cores"
              % (os.path.getsize(self.pkg) / 1e6, du(os.path.join(w, "b99")) / 1e6,
                 os.path.getsize(self.pkg10) / 1e6, fs, os.cpu_count()))

    def warm(self):
        with open(self.pkg, "rb") as f:
            while f.read(1 << 20):
                pass

    def rotate(self, sides, r):
        """Runs every side once, in an order that turns with the round."""
        times = {}
        for k in range(len(sides)):
            name, prepare, argv = sides[(k + r) % len(sides)]
            if prepare:
                prepare()
            times[name] = timed(*argv)
        return times

    def verify(self):
        print("\n== verify, warm cache, %d rounds" % self.rounds)
        pkg, sig, pub = self.pkg, self.pkg + ".sig", self.work + "/k.pub"
        ours = [self.tool("updater-verify"), pkg, sig, pub]
        sides = [("minisign", self.warm, [["minisign", "-Vm", pkg, "-x", sig, "-p", pub, "-q"]]),
                 ("ours", self.warm, [ours]),
                 ("ours, with the private copy", self.warm, [ours + ["--copy"]])]
        rounds = [self.rotate(sides, r) for r in range(self.rounds)]
        for name in ("minisign", "ours", "ours, with the private copy"):
            print("  %-30s median %6.1f ms" % (name, statistics.median(t[name] for t in rounds)))
        ratio = [t["ours"] / t["minisign"] for t in rounds]
        print("  ours / minisign -Vm:          " + spread(ratio))
        copy = [t["ours, with the private copy"] / t["minisign"] for t in rounds]
        print("  ours with copy / minisign -Vm: " + spread(copy))
        goal("verify / minisign -Vm (median)", statistics.median(ratio), 1.0)

    def read_sizes(self):
        sizes = [32, 64, 128, 256, 1024]
        print("\n== verify by read size (KiB), %d rounds" % self.rounds)
        pkg, sig, pub = self.pkg, self.pkg + ".sig", self.work + "/k.pub"
        env_tool = lambda kib: ["env", "VARNEX_VERIFY_CHUNK_KIB=%d" % kib, self.tool("updater-verify"), pkg, sig, pub]
        sides = [("minisign", self.warm, [["minisign", "-Vm", pkg, "-x", sig, "-p", pub, "-q"]])]
        sides += [(kib, self.warm, [env_tool(kib)]) for kib in sizes]
        rounds = [self.rotate(sides, r) for r in range(self.rounds)]
        for kib in sizes:
            ratio = [t[kib] / t["minisign"] for t in rounds]
            print("  %5d KiB: median %6.1f ms; / minisign: %s"
                  % (kib, statistics.median(t[kib] for t in rounds), spread(ratio)))

    def extract(self):
        print("\n== extract + install, %d rounds" % self.rounds)
        pkg, apps, out = self.pkg, os.path.join(self.work, "apps"), os.path.join(self.work, "out")
        template = os.path.join(self.work, "old", "Varnex.app")
        os.makedirs(os.path.join(template, "Contents", "MacOS"))
        with open(os.path.join(template, "Contents", "MacOS", "varnex"), "w") as f:
            f.write("#!/bin/sh\n")

        def fresh():
            # Untimed: what the last side left is removed and on disk, the package is in the
            # cache, and a small old bundle waits to be replaced.
            shutil.rmtree(apps, ignore_errors=True)
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            shutil.copytree(template, os.path.join(apps, "Varnex.app"))
            run(["sync", "-f", self.work])
            self.warm()

        install = [self.tool("updater-install"), pkg, os.path.join(apps, "Varnex.app"), "1.42.0"]
        bsdtar = ["bsdtar", "-xf", pkg, "-C", out]
        pigz = ["tar", "-I", "pigz", "-xf", pkg, "-C", out]
        sync = ["sync", "-f", out]
        # One rotation of all six, so the cost of the flushes is the difference within a round.
        sides = [("ours", fresh, [install]), ("bsdtar", fresh, [bsdtar, sync]), ("pigz", fresh, [pigz, sync]),
                 ("ours, no flush", fresh, [install + ["--not-durable"]]), ("bsdtar, no flush", fresh, [bsdtar]),
                 ("pigz, no flush", fresh, [pigz])]
        rounds = [self.rotate(sides, r) for r in range(self.rounds)]
        med = lambda name: statistics.median(t[name] for t in rounds)
        for label, suffix, sync_label in (("on disk", "", " + sync -f"), ("no flush", ", no flush", "")):
            print("  %s: ours %.0f ms, bsdtar -xf%s %.0f ms, tar -I pigz -xf%s %.0f ms (medians)"
                  % (label, med("ours" + suffix), sync_label, med("bsdtar" + suffix), sync_label,
                     med("pigz" + suffix)))
            ratio = [t["ours" + suffix] / min(t["bsdtar" + suffix], t["pigz" + suffix]) for t in rounds]
            print("    ours / the faster of the two, per round: " + spread(ratio))
            if label == "on disk":
                goal("durable extract + install / the faster tool + sync -f (median)", statistics.median(ratio), 1.0)
        for name, tool in (("ours", "ours"), ("sync -f after bsdtar", "bsdtar"), ("sync -f after pigz", "pigz")):
            cost = [t[tool] - t[tool + ", no flush"] for t in rounds]
            print("  flushing, %s, per round: %s ms" % (name, spread(cost)))
        self.exchange_cost()

    def exchange_cost(self):
        """The swap itself: renameat2(RENAME_EXCHANGE) of two folders, and the parent folder's
        fsync that makes it durable, timed in-process (each far below a process start)."""
        libc = ctypes.CDLL(None, use_errno=True)
        parent = os.path.join(self.work, "swap")
        a, b = os.path.join(parent, "a"), os.path.join(parent, "b")
        os.makedirs(a)
        os.makedirs(b)
        fd = os.open(parent, os.O_RDONLY | os.O_DIRECTORY)
        swap, durable = [], []
        try:
            for _ in range(200):
                t0 = time.perf_counter()
                if libc.renameat2(-100, a.encode(), -100, b.encode(), 2) != 0:  # AT_FDCWD, RENAME_EXCHANGE
                    print("  renameat2: " + os.strerror(ctypes.get_errno()))
                    return
                t1 = time.perf_counter()
                os.fsync(fd)
                t2 = time.perf_counter()
                swap.append((t1 - t0) * 1e6)
                durable.append((t2 - t0) * 1e3)
        finally:
            os.close(fd)
        print("  exchange alone (200 swaps): %s us" % spread(swap))
        print("  exchange + the parent folder's fsync: %s ms" % spread(durable))

    def download(self):
        print("\n== download over loopback HTTPS: peak unique set size, %d rounds" % self.rounds)
        w = self.work
        run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", w + "/server.key", "-out", w + "/server.crt", "-days", "1", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE"],
            stderr=subprocess.DEVNULL)
        server = subprocess.Popen(["node", os.path.join(ROOT, "tests", "updater", "https_server.js"),
                                   w + "/server.crt", w + "/server.key", os.path.join(w, "www")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            port = int(server.stdout.readline().split()[1])
            env = dict(os.environ, no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
            peaks = {self.pkg10: [], self.pkg: []}
            for r in range(self.rounds):
                for p in ([self.pkg10, self.pkg] if r % 2 == 0 else [self.pkg, self.pkg10]):
                    said = subprocess.run([self.tool("updater-download"),
                                           "https://127.0.0.1:%d/files/%s" % (port, os.path.basename(p)),
                                           w + "/server.crt", w + "/k.pub", p + ".sig", os.path.join(w, "dl")],
                                          check=True, capture_output=True, text=True, env=env).stdout.split()
                    peaks[p].append((float(said[0]), int(said[1]), int(said[2]), int(said[4])))
            for p in (self.pkg10, self.pkg):
                print("  %5.1f MB: %5.0f ms, peak USS %.1f MiB (min %.1f, max %.1f), USS after %.1f MiB, "
                      "peak private dirty %.1f MiB (medians)"
                      % (os.path.getsize(p) / 1e6, statistics.median(x[0] for x in peaks[p]),
                         statistics.median(x[1] for x in peaks[p]) / 1024, min(x[1] for x in peaks[p]) / 1024,
                         max(x[1] for x in peaks[p]) / 1024, statistics.median(x[2] for x in peaks[p]) / 1024,
                         statistics.median(x[3] for x in peaks[p]) / 1024))
            growth = (statistics.median(x[1] for x in peaks[self.pkg]) -
                      statistics.median(x[1] for x in peaks[self.pkg10])) / 1024
            goal("peak USS growth from 10 MB to 100 MB (flat)", growth, 1.0, " MiB")
        finally:
            server.stdin.close()
            server.wait()

    def kill_trials(self):
        print("\n== kill trials (200 per mode)")
        env = dict(os.environ, VARNEX_KILL_TRIALS="200")
        said = subprocess.run([os.path.join(self.build, "tests", "updater_kill_test")], env=env,
                              capture_output=True, text=True)
        lines = [l for l in said.stdout.splitlines() if l.startswith("kill trials")]
        print("\n".join("  " + l for l in lines) if said.returncode == 0 and lines else "  kill trials FAILED")


def du(folder):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(folder) for f in files)


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    work = tempfile.mkdtemp(prefix="varnex-updater-bench-", dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        bench = Bench(build, work, rounds)
        bench.prepare()
        bench.verify()
        bench.read_sizes()
        bench.extract()
        bench.download()
        bench.kill_trials()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
