#!/usr/bin/python3
"""A development run loads the desktop module beside it only when the module carries the stamp of
the program's own build: C++ objects cross the entry point, so a module of another build would
get and give objects of other shapes. With one byte of the module's stamp changed, the run ends
with a clear error before anything of the module runs.

usage: module_stamp_test.py VARNEX MODULE STAMP
"""
import os
import shutil
import subprocess
import sys
import tempfile


def run(folder):
    env = dict(os.environ, VARNEX_ENGINE="/bin/cat")
    env.pop("VARNEX_CLI", None)
    return subprocess.run([os.path.join(folder, "varnex")], env=env, capture_output=True,
                          text=True, timeout=30, stdin=subprocess.DEVNULL)


def main(varnex, module, stamp):
    with tempfile.TemporaryDirectory(prefix="varnex-stamp-") as folder:
        shutil.copy(varnex, os.path.join(folder, "varnex"))
        copy = os.path.join(folder, os.path.basename(module))
        data = open(module, "rb").read()
        found = data.count(stamp.encode())
        if found != 1:
            print("FAILED: the module holds its stamp %d times, not once" % found)
            return 1
        other = ("0" if stamp[0] != "0" else "1") + stamp[1:]
        with open(copy, "wb") as out:
            out.write(data.replace(stamp.encode(), other.encode()))

        ran = run(folder)
        if ran.returncode == 0 or "a module of another build" not in ran.stderr:
            print("FAILED: a module of another build was not refused (status %d): %s"
                  % (ran.returncode, ran.stderr[-2000:]))
            return 1
        print("refused: " + ran.stderr.strip().splitlines()[-1])
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
