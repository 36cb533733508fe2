#!/usr/bin/python3
"""Desktop tests of file drags: a real GTK drag source window (drag-source) offers a bundle folder
and a text file as text/uri-list; xdotool presses the pointer on it, moves it step by step onto
the shell's web view and lets go (or moves back out). The page reports every "varnex-drop" event
it receives, numbered in the order it received them.

usage: drops_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                     --drag-source PATH --scratch DIR
"""
import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import (SHELL_OPTIONS, Run, check, run_case,  # noqa: E402
                        shell_report, visible_window, wait_for)

EVENT_ENGINE = os.path.join(HERE, "engines", "event_engine.js")
SOURCE_AT = (1600, 900)  # away from the shell's window, which opens at the screen's corner


def page_events(run, key):
    return [r for r in sorted((r for r in run.reports() if "seq" in r), key=lambda r: r["seq"])
            if key in r]


def drops(run):
    return [r["drop"] for r in page_events(run, "drop")]


def pointer(*steps):
    subprocess.run(["xdotool"] + list(steps), check=True)


def centre_of(window):
    lines = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                           text=True, check=True).stdout.split()
    geometry = dict(line.split("=") for line in lines)
    return (int(geometry["X"]) + int(geometry["WIDTH"]) // 2,
            int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2)


def glide(start, end, steps):
    """Moves the pointer from start to end in even steps (each a separate motion event)."""
    for i in range(1, steps + 1):
        pointer("mousemove", str(start[0] + (end[0] - start[0]) * i // steps),
                str(start[1] + (end[1] - start[1]) * i // steps))


def count_of(run, kind, at_least):
    return lambda: sum(1 for d in drops(run) if d["type"] == kind) >= at_least or None


def drag_onto(run, source, target, gestures_done):
    """Presses on the source and drags onto the target until the page has seen an enter and
    three moves over it; returns with the button still down."""
    pointer("mousemove", str(source[0]), str(source[1]))
    pointer("mousedown", "1")
    glide(source, (source[0] - 20, source[1] - 20), 4)  # past the drag threshold
    glide((source[0] - 20, source[1] - 20), target, 12)
    wait_for("the page to see the drag enter", count_of(run, "enter", gestures_done + 1))
    overs = sum(1 for d in drops(run) if d["type"] == "over")
    for i in range(1, 40):
        pointer("mousemove", str(target[0] + 3 * (i % 9)), str(target[1] + 2 * (i % 7)))
        if count_of(run, "over", overs + 3)():
            break
    wait_for("three moves over the page", count_of(run, "over", overs + 3))


def is_position(detail):
    return all(isinstance(detail.get(k), (int, float)) and not isinstance(detail.get(k), bool)
               for k in ("x", "y"))


def dom_events(run):
    return page_events(run, "dom")


def case_drop_and_leave(args):
    run = Run(args, packaged=False, engine=EVENT_ENGINE)
    window = visible_window(run, "Varnex")
    wait_for("the page to load", lambda: page_events(run, "loaded") or None)

    items = os.path.join(run.folder, "items")
    bundle = os.path.join(items, "Tool.app")
    text = os.path.join(items, "notes.txt")
    os.makedirs(os.path.join(bundle, "Contents"))
    with open(text, "w") as out:
        out.write("notes\n")
    source = subprocess.Popen([args.drag_source, str(SOURCE_AT[0]), str(SOURCE_AT[1]), bundle, text],
                              stdout=subprocess.PIPE, text=True, start_new_session=True)
    try:
        check(source.stdout.readline().strip() == "ready", "the drag source did not start")
        on_source = (SOURCE_AT[0] + 100, SOURCE_AT[1] + 100)
        target = centre_of(window)

        # One gesture that drops.
        drag_onto(run, on_source, target, gestures_done=0)
        pointer("mouseup", "1")
        wait_for("the drop", count_of(run, "drop", 1))

        # One that goes back out without dropping; let go over the source, which takes no drops.
        drag_onto(run, on_source, target, gestures_done=1)
        glide(target, on_source, 10)
        wait_for("the page to see the drag leave", count_of(run, "leave", 1))
        pointer("mouseup", "1")
    finally:
        source.kill()
        source.wait()

    seen = drops(run)
    kinds = [d["type"] for d in seen]
    # enter, over..., drop, then enter, over..., leave: nothing else, in this order. The second
    # gesture's enter also shows that no stray leave followed the drop.
    first_end = kinds.index("drop")
    check(kinds[0] == "enter" and set(kinds[1:first_end]) == {"over"} and first_end >= 4,
          "the dropping gesture gave %r" % kinds[:first_end + 1])
    rest = kinds[first_end + 1:]
    check(rest[:1] == ["enter"] and rest[-1:] == ["leave"] and set(rest[1:-1]) == {"over"},
          "after the drop the page saw %r" % rest)

    for detail in (d for d in seen if d["type"] == "enter"):
        check(detail["paths"] == [bundle, text], "enter carried %r" % detail)
        check(is_position(detail), "enter's position is %r" % detail)
    for detail in (d for d in seen if d["type"] == "over"):
        check(sorted(detail) == ["type", "x", "y"] and is_position(detail), "over is %r" % detail)
    drop = seen[first_end]
    check(drop["paths"] == [bundle, text], "the drop's paths are %r" % drop["paths"])
    check(drop["packages"] == [bundle], "the drop's packages are %r" % drop["packages"])
    check(is_position(drop) and 0 <= drop["x"] <= 1400 and 0 <= drop["y"] <= 900,
          "the drop's position is %r" % drop)
    check(seen[-1] == {"type": "leave"}, "the leave is %r" % seen[-1])

    # A page that does not take drops itself stays where it is: the web view would otherwise
    # load the dropped file in its place (and the second gesture would meet no page).
    check(len(page_events(run, "loaded")) == 1, "the drop replaced the page: %r"
          % page_events(run, "loaded"))

    print("page saw: " + " ".join(kinds))
    # The shell goes on as before.
    run.process.send_signal(signal.SIGTERM)
    status = run.wait_exit()
    check(status == 0, "SIGTERM after the drags ended the shell with status %s" % status)


def case_drop_into_the_page(args):
    """The page's own drag events and file inputs see a drop too, beside the "varnex-drop"
    events: a file input takes the dropped files, a drop zone gets its dragenter and drop."""
    run = Run(args, packaged=False, engine=EVENT_ENGINE, mode="dom-drops")
    window = visible_window(run, "Varnex")
    wait_for("the page to load", lambda: page_events(run, "loaded") or None)
    items = os.path.join(run.folder, "items")
    os.makedirs(items)
    texts = [os.path.join(items, name) for name in ("notes.txt", "more notes.txt")]
    for text in texts:
        with open(text, "w") as out:
            out.write("notes\n")
    source = subprocess.Popen([args.drag_source, str(SOURCE_AT[0]), str(SOURCE_AT[1])] + texts,
                              stdout=subprocess.PIPE, text=True, start_new_session=True)
    on_source = (SOURCE_AT[0] + 100, SOURCE_AT[1] + 100)
    x, y = centre_of(window)
    try:
        check(source.stdout.readline().strip() == "ready", "the drag source did not start")
        drag_onto(run, on_source, (x + 300, y), 0)  # the drop zone
        pointer("mouseup", "1")
        wait_for("the zone's drop", lambda: any(seen["dom"] == "drop" for seen in dom_events(run)))
        drag_onto(run, on_source, (x - 300, y), 1)  # the file input
        pointer("mouseup", "1")
        given = wait_for("the file input's files", lambda: [
            seen for seen in dom_events(run) if seen["dom"] == "input"] or None)
    finally:
        source.kill()
        source.wait()
    check(given[0]["files"] == ["notes.txt", "more notes.txt"], "the file input got %r" % given)
    check(any(seen["dom"] == "dragenter" for seen in dom_events(run)),
          "the drop zone saw no dragenter: %r" % dom_events(run))
    check([d["paths"] for d in drops(run) if d["type"] == "drop"] == [texts, texts],
          "varnex-drop's drops carried %r" % drops(run))
    check(len(page_events(run, "loaded")) == 1, "a drop replaced the page")


CASES = {"drop-and-leave": case_drop_and_leave, "drop-into-the-page": case_drop_into_the_page}


def main():
    return run_case(CASES, SHELL_OPTIONS + ("--drag-source",),
                    report=lambda run: shell_report(run, with_reports=True))


if __name__ == "__main__":
    sys.exit(main())
