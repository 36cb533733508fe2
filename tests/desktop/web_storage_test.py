#!/usr/bin/python3
"""Desktop tests of what a page keeps between runs: cookies, localStorage and IndexedDB of an
engine that serves on the same port each time, with the real shell in a real window under Xvfb.

usage: web_storage_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                           --scratch DIR
"""
import os
import signal
import socket
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import SHELL_OPTIONS, Run, check, run_case, visible_window  # noqa: E402

ENGINE = os.path.join(HERE, "engines", "storage_engine.js")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def one_run(args, packaged, folder, env):
    run = Run(args, packaged=packaged, engine=ENGINE, folder=folder, extra_env=env)
    visible_window(run, "Varnex")
    seen = run.wait_report("loaded")
    run.process.send_signal(signal.SIGTERM)  # the page has no close listener: it quits at once
    check(run.wait_exit() == 0, "the shell's exit status was %r" % run.process.returncode)
    return run, seen


def case_kept_across_runs(args, packaged):
    folder = tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
    # The same home, web data folder and port each time: the same origin.
    env = {"VARNEX_TEST_PORT": str(free_port()), "XDG_DATA_HOME": os.path.join(folder, "data")}
    _, seen = one_run(args, packaged, folder, env)
    check(seen["serverSawCookie"] == "" and seen["local"] is None and seen["indexed"] is None,
          "a fresh web data folder already held %r" % seen)
    _, seen = one_run(args, packaged, folder, env)
    check(seen["serverSawCookie"] == "session=kept" and seen["cookie"] == "session=kept",
          "the cookie did not survive the restart: %r" % seen)
    check(seen["local"] == "kept in localStorage" and seen["indexed"] == "kept in IndexedDB",
          "web storage did not survive the restart: %r" % seen)


CASES = {
    "kept-across-runs-development": lambda args: case_kept_across_runs(args, False),
    "kept-across-runs-packaged": lambda args: case_kept_across_runs(args, True),
}

if __name__ == "__main__":
    sys.exit(run_case(CASES, SHELL_OPTIONS))
