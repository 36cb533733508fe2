#!/usr/bin/python3
"""Desktop tests of the page bridge against a hostile page, in a real web view: a page that breaks
its own globals, one that sends calls nested far too deep or far too large, from its own origin
and from another, and one that calls without pause while the shell is asked to quit.
Pages: tests/desktop/engines/hostile_engine.js. Same arguments as shell_test.py.

usage: hostile_page_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                            --scratch DIR
"""
import json
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import (SHELL_OPTIONS, Failure, Run, check,  # noqa: E402
                        check_stopped_by_end_of_input, run_case, shell_report, visible_window,
                        wait_for)

ENGINE = os.path.join(HERE, "engines", "hostile_engine.js")



def invalid(outcome):
    return outcome.get("ok") is False and outcome.get("error", "").startswith("invalid arguments: ")


def stop(run):
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM ended the shell with status %s" % status)


# ---- globals -------------------------------------------------------------------------------------

EXPECTED_CALLS = {
    "update_state": lambda o: o.get("ok") is True and o["value"] == {"status": "off"},
    "close_texts": lambda o: o.get("ok") is True and o["value"] is None,
    "close_texts wrong type": invalid,
    "unknown": lambda o: o.get("error") == "unknown command: no_such_command",
    "never granted": lambda o: o.get("error") == "not allowed: clipboard.write_text",
    "bigint": invalid,
    "cyclic": invalid,
    "toJSON undefined": invalid,
    "command throws": invalid,
}
# An inherited toJSON is the page changing its own arguments: those calls only have to settle.
TOJSON_VANDALS = ("Object.prototype.toJSON", "all at once")
ARGS_SEEN_BY_TOJSON = ("close_texts", "close_texts wrong type", "bigint", "cyclic")


def case_globals(args):
    run = Run(args, packaged=False, mode="globals", engine=ENGINE)
    seen = run.wait_report("globals", timeout=30.0)
    check(seen["frozen"], "window.varnex was replaced or is not frozen")
    results = seen["results"]
    check(len(results) == 12, "the page ran %d rounds: %r" % (len(results), sorted(results)))
    wrong = {}
    for vandal, outcomes in results.items():
        check(sorted(outcomes) == sorted(EXPECTED_CALLS), "%s: calls %r" % (vandal, sorted(outcomes)))
        for name, outcome in outcomes.items():
            sound = (outcome.get("settled") and outcome.get("promise") and "threw" not in outcome
                     and (outcome["ok"] or outcome["type"] == "string"))
            loose = vandal in TOJSON_VANDALS and name in ARGS_SEEN_BY_TOJSON
            if not sound or not (loose or EXPECTED_CALLS[name](outcome)):
                wrong["%s / %s" % (vandal, name)] = outcome
    check(not wrong, "wrong answers:\n" + "\n".join("%s: %s" % item for item in wrong.items()))
    stop(run)


# ---- deep and large calls ------------------------------------------------------------------------

def answer_is(error=None, value=None):
    if error is None:
        return lambda reply: reply.get("ok") is True and reply.get("value") == value
    return lambda reply: reply.get("ok") is False and reply.get("error") == error


def invalid_reply(reply):
    return reply.get("ok") is False and reply.get("error", "").startswith("invalid arguments: ")


EXPECTED_FORGED = {
    "deep arrays": invalid_reply,
    "deep objects": invalid_reply,
    # Refused before the arguments are looked at.
    "deep, never granted": answer_is(error="not allowed: clipboard.write_text"),
    "deep, unknown command": answer_is(error="unknown command: no_such_command"),
    "deep, unterminated": invalid_reply,
    "deep, platform command": invalid_reply,
    "at the depth limit": answer_is(value={"status": "off"}),
    "past the depth limit": invalid_reply,
    "brackets in strings": answer_is(value=None),
    "10 MB payload": answer_is(value={"status": "off"}),
    "at the size limit": answer_is(value={"status": "off"}),
    "past the size limit": invalid_reply,
    "past the size limit, never granted": answer_is(error="not allowed: clipboard.write_text"),
    "a megabyte name": answer_is(
        error="invalid arguments: the command name is longer than 256 bytes"),
    "an id of 16 digits": answer_is(
        error="invalid arguments: the call's id is longer than 15 digits"),
    "not well formed": invalid_reply,
    "trailing text": invalid_reply,
}


def check_answers(what, answers, expected):
    check(sorted(answers) == sorted(expected), "%s: the page made the calls %r"
          % (what, sorted(answers)))
    wrong = {name: answers[name] for name, good in expected.items() if not good(answers[name])}
    check(not wrong, "%s: wrong answers: %s" % (what, json.dumps(wrong)))


def case_deep(args):
    run = Run(args, packaged=False, mode="deep", engine=ENGINE)
    top = run.wait_report("top", timeout=40.0)
    check_answers("forged from the page's origin", top["forged"], EXPECTED_FORGED)
    check_answers("through the API", top["api"], {
        "deep object": invalid,
        "fence": lambda o: o.get("ok") is True and o["value"] == {"status": "off"},
        "ungranted deep object": lambda o: o.get("error") == "not allowed: clipboard.write_text"})
    stop(run)


# ---- a flood of calls ----------------------------------------------------------------------------

def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure("no VmRSS for %d" % pid)


def floods(run):
    return [seen for seen in run.reports() if seen.get("when") == "flood"]


# Growth allowed while the page floods, once it is under way: far below what an unbounded queue
# of calls or answers takes in that time, and room for the allocator and the web view's caches.
# The address sanitizer keeps freed memory in a quarantine (256 MiB unless told): a small one
# here, and some room for it.
RSS_GROWTH_KIB = 24 * 1024
RSS_GROWTH_SANITIZED_KIB = 64 * 1024
SANITIZER_QUARANTINE_MB = 16
FLOOD_SECONDS = 4.0
FLOOD_CALLS = 4000
QUIT_WITHIN_SECONDS = 5.0


def case_flood(args, trigger):
    extra_env = {}
    if args.sanitized:
        extra_env["ASAN_OPTIONS"] = "%s:quarantine_size_mb=%d" % (
            os.environ.get("ASAN_OPTIONS", ""), SANITIZER_QUARANTINE_MB)
    run = Run(args, packaged=False, mode="flood", engine=ENGINE, extra_env=extra_env)
    window = visible_window(run, "Varnex")
    start = wait_for("the flood to be under way", lambda: [
        seen for seen in floods(run) if seen["answered"] >= 1000] or None)[0]
    engine_pid = start["engine"]["pid"]
    start_rss = rss_kib(run.process.pid)
    samples = []
    # At least FLOOD_SECONDS of flooding and FLOOD_CALLS answers, the memory sampled all along.
    began = time.monotonic()

    def flooded():
        samples.append(rss_kib(run.process.pid))
        last = floods(run)[-1]
        return (time.monotonic() - began >= FLOOD_SECONDS and
                last["answered"] - start["answered"] >= FLOOD_CALLS and last)
    last = wait_for("%d answers to the flood" % FLOOD_CALLS, flooded, timeout=30.0)
    check(last["other"] == 0, "the flood got answers other than its own: %r" % last["errors"])
    check(last["busy"] > 0, "no call beyond the bound was refused: %r" % last)
    growth = max(samples) - start_rss
    allowed = RSS_GROWTH_SANITIZED_KIB if args.sanitized else RSS_GROWTH_KIB
    check(growth <= allowed, "the shell grew by %d KiB in %.0f s of flooding (%d answered): %r"
          % (growth, FLOOD_SECONDS, last["answered"] - start["answered"],
             samples[::max(1, len(samples) // 20)]))

    asked = time.monotonic()
    trigger(args, run, window)
    wait_for("the shell to exit", run.exited, QUIT_WITHIN_SECONDS)
    took = time.monotonic() - asked
    check(run.process.returncode == 0, "the shell ended with status %s after %.1f s"
          % (run.process.returncode, took))
    check_stopped_by_end_of_input(run, engine_pid)
    print("flooded %d calls (%d refused as beyond the bound), grew %d KiB, quit in %.2f s"
          % (last["answered"] - start["answered"], last["busy"], growth, took))


def sigterm(args, run, window):
    run.process.send_signal(signal.SIGTERM)


def quit_key(args, run, window):
    # The accelerator must work with the focus in the flooding web view.
    subprocess.run(["xdotool", "mousemove", "--window", window, "700", "400", "click", "1"],
                   check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], check=True)


def close_button(args, run, window):
    subprocess.run([args.x_window, "close", window], check=True)


CASES = {
    "hostile-globals": case_globals,
    "hostile-deep": case_deep,
    "hostile-flood-sigterm": lambda args: case_flood(args, sigterm),
    "hostile-flood-quit-key": lambda args: case_flood(args, quit_key),
    "hostile-flood-close-button": lambda args: case_flood(args, close_button),
}


def main():
    return run_case(CASES, SHELL_OPTIONS + (("--sanitized", int),),
                    report=lambda run: shell_report(run, with_reports=False))


if __name__ == "__main__":
    sys.exit(main())
