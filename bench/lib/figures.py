"""What bench/startup, bench/close and bench/instance share: memory of a process tree, blocking
waits for process exits, and the figures and goal lines they print.

Rules these benches keep: runs alternate between the sides (A B A B ...); figures are medians
with the min and max of the per-round values, never a best; memory is the USS of the whole tree
(Private_Clean + Private_Dirty of every process); a process's exit is waited for by blocking
(waitpid), never by polling; each bench prints its goals and whether they are met.
"""
import glob
import os
import statistics
import sys


def in_session(root):
    """Re-runs the calling bench inside scripts/lib/with-session.sh when there is no display."""
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        session = os.path.join(root, "scripts", "lib", "with-session.sh")
        os.execv(session, [session, sys.executable] + sys.argv)


def descendants(root):
    """root and every process below it, by the parent ids in /proc."""
    children = {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(stat.split("/")[2]))
        except (OSError, IndexError, ValueError):
            pass
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def uss_kib(root):
    """The unique set size of the tree under root: memory no other process shares."""
    total = 0
    for pid in descendants(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith(("Private_Clean:", "Private_Dirty:")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def process_kind(pid, root):
    """What a process of a tree is: "main" (the root), "web", "network", or "other"."""
    if pid == root:
        return "main"
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            command = f.read()
    except OSError:
        return "other"
    if b"WebKitWebProcess" in command:
        return "web"
    if b"WebKitNetworkProcess" in command:
        return "network"
    return "other"


def uss_by_kind(root):
    """The USS of the tree under root in KiB, by process_kind; "tree" is the sum."""
    kinds = {"main": 0, "web": 0, "network": 0, "other": 0}
    for pid in descendants(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                uss = sum(int(line.split()[1]) for line in f
                          if line.startswith(("Private_Clean:", "Private_Dirty:")))
        except OSError:
            continue
        kinds[process_kind(pid, root)] += uss
    kinds["tree"] = sum(kinds.values())
    return kinds


def wait_exit(process):
    """Blocks until the subprocess.Popen `process` exits; gives its exit code (-N for signal N)."""
    while True:
        try:
            _, status = os.waitpid(process.pid, 0)
            break
        except InterruptedError:
            continue
        except ChildProcessError:  # already reaped by Popen
            return process.returncode
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode


def spread(values):
    """(median, min, max)."""
    return statistics.median(values), min(values), max(values)


def show(values, unit, digits=1):
    median, low, high = spread(values)
    return "%.*f%s [%.*f .. %.*f]" % (digits, median, unit, digits, low, digits, high)


def goal(text, median, limit):
    """One goal line, decided on the median of the per-round figures."""
    met = median <= limit
    print("goal: %s: %s" % (text, "met" if met else "not met"))
    return met
