#!/usr/bin/python3
"""The program loads a module only when the module carries the stamp of the program's own build:
its version, commit, sanitizer and toolchain. C++ objects cross the entry point, so a module of
another build would get and give objects of other shapes. The stamp is read from the file before
it is loaded, so the run ends with a clear error naming what differs, and nothing of the module
runs (a module of the sanitizer build would otherwise stop the process inside dlopen). The
refusal goes to standard error and, in a packaged run, to the log as well.

usage: module_stamp_test.py CASE --bundle APP --varnex VARNEX --module MODULE
           --stamp-file FILE --sanitizer-module MODULE
cases: other-commit, other-commit-packaged, sanitizer-module
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

MODULE_NAME = "libvarnex-desktop.so"


def run(program, home, own_bus=False):
    """own_bus: on a session bus of its own, so that a packaged copy never hands over to the
    packaged copy of another test running at the same time (they share one application id)."""
    env = dict(os.environ, VARNEX_ENGINE="/bin/cat", HOME=home,
               XDG_STATE_HOME=os.path.join(home, "state"))
    env.pop("VARNEX_CLI", None)
    command = ["dbus-run-session", "--", program] if own_bus else [program]
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)


def with_other_commit(module, stamp, into):
    """A copy of the module whose stamp names another commit, all else the same: every copy of
    the stamp in it, the note's and the one it checks its own modules against."""
    data = open(module, "rb").read()
    if stamp.encode() not in data:
        raise SystemExit("FAILED: the module does not hold its stamp")
    commit = re.search(r"commit=(\S+)", stamp).group(1)
    other = "".join("0" if c != "0" else "1" for c in commit)
    with open(into, "wb") as out:
        out.write(data.replace(stamp.encode(), stamp.replace(commit, other).encode()))
    return other


def expect_refused(ran, names, log_text=None):
    refusal = "a module of another build"
    if ran.returncode == 0 or refusal not in ran.stderr:
        print("FAILED: the module was not refused with the stamp's error (status %d): %s"
              % (ran.returncode, ran.stderr[-2000:]))
        return False
    for name in names:
        if name not in ran.stderr:
            print("FAILED: the refusal does not say %r: %s" % (name, ran.stderr[-2000:]))
            return False
    if log_text is not None and (refusal not in log_text or "[error] [Window]" not in log_text):
        print("FAILED: the log holds no refusal line: %s" % log_text[-2000:])
        return False
    print("refused: " + [line for line in ran.stderr.splitlines() if refusal in line][0])
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    for option in ("--bundle", "--varnex", "--module", "--stamp-file", "--sanitizer-module"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    stamp = open(args.stamp_file).read().strip()
    ours = re.search(r"commit=(\S+)", stamp).group(1)[:12]

    with tempfile.TemporaryDirectory(prefix="varnex-stamp-") as folder:
        home = os.path.join(folder, "home")
        os.makedirs(home)
        if args.case == "other-commit":
            shutil.copy(args.varnex, os.path.join(folder, "varnex"))
            other = with_other_commit(args.module, stamp, os.path.join(folder, MODULE_NAME))
            ok = expect_refused(run(os.path.join(folder, "varnex"), home),
                                ["commit " + other[:12], "this program: version",
                                 "commit " + ours])
        elif args.case == "other-commit-packaged":
            bundle = os.path.join(folder, "Varnex.app")
            shutil.copytree(args.bundle, bundle, symlinks=True)
            module = os.path.join(bundle, "Contents", "Frameworks", MODULE_NAME)
            other = with_other_commit(args.module, stamp, module)
            ran = run(os.path.join(bundle, "Contents", "MacOS", "varnex"), home, own_bus=True)
            log = os.path.join(home, "state", "app.varnex.desktop", "logs", "app.log")
            log_text = open(log).read() if os.path.exists(log) else ""
            ok = expect_refused(ran, ["commit " + other[:12]], log_text)
        elif args.case == "sanitizer-module":
            shutil.copy(args.varnex, os.path.join(folder, "varnex"))
            shutil.copy(args.sanitizer_module, os.path.join(folder, MODULE_NAME))
            ran = run(os.path.join(folder, "varnex"), home)
            ok = expect_refused(ran, ["address sanitizer", "this program: version",
                                      "no sanitizer"])
            if ok and "AddressSanitizer" in ran.stderr:
                print("FAILED: the sanitizer's runtime ran: %s" % ran.stderr[-2000:])
                ok = False
        else:
            raise SystemExit("unknown case " + args.case)
    print("passed" if ok else "failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
