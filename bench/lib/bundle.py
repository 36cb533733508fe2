"""A packaged run for the benches: a copy of the bundle as built (build/Varnex.app), laid out as
an install lays it out, with the bench's own engine in the place of the demo one."""
import os
import shutil
import subprocess


def packaged_copy(build, work, engine):
    """Copies build/Varnex.app into work; `engine` (a file) becomes Contents/MacOS/varnex-engine.
    Gives the path of the copy's executable."""
    source = os.path.join(build, "Varnex.app")
    if not os.path.isdir(source):
        raise RuntimeError("%s is missing; build first (cmake --build build)" % source)
    target = os.path.join(work, "Varnex.app")
    subprocess.run(["cp", "-a", source, target], check=True)
    placed = os.path.join(target, "Contents", "MacOS", "varnex-engine")
    os.unlink(placed)
    shutil.copy2(engine, placed)
    os.chmod(placed, 0o755)
    return os.path.join(target, "Contents", "MacOS", "varnex")


def script_engine(work, program, script):
    """An engine file that runs `program script` with the shell's arguments (for a script engine
    such as the bridge bench's, which a bundle runs from its own folder)."""
    path = os.path.join(work, "bench-engine.sh")
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (program, script))
    os.chmod(path, 0o755)
    return path


def check_packaged(state_home):
    """A packaged run keeps a log, a development run none: fails when the copy ran as the latter
    (the engine was not found beside it, say), whose figures would be the wrong run's."""
    log = os.path.join(state_home, "app.varnex.desktop", "logs", "app.log")
    if not os.path.isfile(log):
        raise RuntimeError("the bundle's copy did not run as a packaged run (no log at %s)" % log)
