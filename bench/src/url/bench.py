#!/usr/bin/python3
"""URL parsing speed, the library beside Node, in alternating rounds (the order turns each round):
each round runs every side once as its own process, and the figures are the median, minimum and
maximum of the per-round ratios.

  in-process  build/url-bench beside node-inprocess.js (`new URL`), each one warm-up pass, then
              the median of three timed passes over the corpus
  end to end  build/varnex-url beside tests/url/node-url.js (the same JSON Lines contract), each
              spawned, fed the corpus and timed to its exit by drive.js

usage: bench.py BUILD_DIR REQUESTS ROUNDS   (run through bench/url)
"""
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
HERE = os.path.join(ROOT, "bench", "src", "url")


def said(argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout.split()


def spread(values):
    return "median %.2f, min %.2f, max %.2f" % (statistics.median(values), min(values), max(values))


def goal(name, value, at_least):
    print("  goal: %s >= %.2f: %s (%.2f)" % (name, at_least, "met" if value >= at_least else "NOT met", value))


def main():
    build, n, rounds = os.path.abspath(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    node = subprocess.run(["node", "--version"], capture_output=True, text=True).stdout.strip()
    print("node %s, %d cores, %d rounds" % (node, os.cpu_count(), rounds))
    with tempfile.TemporaryDirectory() as work:
        for mode in ("realistic", "hostile"):
            corpus = os.path.join(work, mode + ".jsonl")
            with open(corpus, "w") as f:
                subprocess.run(["node", os.path.join(ROOT, "tests", "url", "gen-corpus.js"), str(n), "7", mode],
                               check=True, stdout=f)
            sides = [
                ("library", [os.path.join(build, "url-bench"), corpus]),
                ("node", ["node", os.path.join(HERE, "node-inprocess.js"), corpus]),
                ("varnex-url", ["node", os.path.join(HERE, "drive.js"), corpus, os.path.join(build, "varnex-url")]),
                ("node child", ["node", os.path.join(HERE, "drive.js"), corpus, "node",
                                os.path.join(ROOT, "tests", "url", "node-url.js")]),
            ]
            runs, extra = [], {}
            for r in range(rounds):
                row = {}
                for k in range(len(sides)):
                    name, argv = sides[(k + r) % len(sides)]
                    out = said(argv)
                    row[name] = float(out[0])
                    extra[name] = out[1:]
                runs.append(row)
            med = lambda name: statistics.median(x[name] for x in runs)
            print("\n%s corpus: %s requests (parsed: library %s, node %s; answers: varnex-url %s, node child %s)"
                  % (mode, extra["library"][0], extra["library"][1], extra["node"][1],
                     extra["varnex-url"][0], extra["node child"][0]))
            print("  in-process  library    %12.0f URLs/s (median)" % med("library"))
            print("  in-process  node       %12.0f URLs/s (median)" % med("node"))
            inproc = [x["library"] / x["node"] for x in runs]
            print("    library / node, per round:          " + spread(inproc))
            goal("library / node (median)", statistics.median(inproc), 1.0)
            print("  end to end  varnex-url %12.0f lines/s (median)" % med("varnex-url"))
            print("  end to end  node child %12.0f lines/s (median)" % med("node child"))
            e2e = [x["varnex-url"] / x["node child"] for x in runs]
            print("    varnex-url / node child, per round: " + spread(e2e))
            goal("varnex-url / node child (median)", statistics.median(e2e), 1.5)


if __name__ == "__main__":
    main()
