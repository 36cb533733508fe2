#!/usr/bin/python3
"""Desktop tests of what a web app expects from its window: keys the page can have, spelling,
zoom, undo and full screen. Each runs the real shell with tests/desktop/engines/web_app_engine.js
in a real window under Xvfb, types and clicks with xdotool, and reads the page's reports and the
shell's menus (through the accessibility bus).

usage: web_app_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                       --scratch DIR
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from shell_test import (SHELL_OPTIONS, Run, check, context_menu_items, events,  # noqa: E402
                        recording_handler, run_case, shell_report, visible_window, wait_for)

ENGINE = os.path.join(HERE, "engines", "web_app_engine.js")


def start(args, mode="plain", packaged=False, folder=None, extra_env=None):
    run = Run(args, packaged=packaged, mode=mode, engine=ENGINE, folder=folder,
              extra_env=extra_env)
    window = visible_window(run, "Varnex")
    loaded = wait_for("the page's load", lambda: next(iter(events(run, "loaded")), None))
    return run, window, loaded


def menu_bar_height(window):
    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True, check=True).stdout
    height = int(dict(line.split("=", 1) for line in shape.split())["HEIGHT"])
    return height - 850 if height > 850 else 0


def click_part(window, row, button=1, x=170, y=50):
    """The page's parts are 300 x 80 at x 20, one per row of 100 from y 20; (x, y) is the point
    in the page's row."""
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x),
                    str(menu_bar_height(window) + 20 + y + 100 * row), "click", str(button)],
                   check=True)


def key(*chords):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *chords], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def text_of(run):
    """The text area's value, as the page reads it when its "read" button is clicked."""
    before = len(events(run, "text"))
    click_part(visible_window(run, "Varnex"), 2)
    # The report itself is waited for: an empty list of them would end the wait at once.
    return wait_for("the page's text report",
                    lambda: next(iter(events(run, "text")[before:]), None))["value"]


def spelling_loaded(run):
    """Whether the shell has loaded a spelling provider, as it does when spell checking starts."""
    with open("/proc/%d/maps" % run.process.pid) as maps:
        return "/enchant-2/" in maps.read()


def case_spelling(args):
    run, window, _ = start(args)
    # The dictionaries cost megabytes: a window nobody has typed or clicked into has none.
    check(not spelling_loaded(run), "spell checking started before any input")
    click_part(window, 0)
    type_text("A sentnce ")
    check(text_of(run) == "A sentnce ", "the text area holds %r" % text_of(run))
    # A right-click on the misspelt word offers the dictionary's guesses first.
    click_part(window, 0, button=3, x=60, y=12)
    items = context_menu_items(run)
    key("Escape")
    check("sentence" in items, "the context menu of a misspelt word is %r" % items)


def case_undo(args):
    run, window, _ = start(args)
    click_part(window, 0)
    type_text("typed")
    key("ctrl+z")
    check(text_of(run) == "", "after Ctrl+Z the text area holds %r" % text_of(run))
    click_part(window, 0)
    key("ctrl+shift+z")
    check(text_of(run) == "typed", "after Ctrl+Shift+Z the text area holds %r" % text_of(run))


def keys_seen(run, letter):
    return [seen for seen in events(run, "key") if seen["key"].lower() == letter]


def case_keys_the_page_takes(args):
    run, window, _ = start(args, mode="takes-keys")
    click_part(window, 2)  # the focus in the page, on a button
    key("ctrl+k", "ctrl+w")
    wait_for("the page's Ctrl+K and Ctrl+W",
             lambda: bool(keys_seen(run, "k") and keys_seen(run, "w")))
    check(all(seen["prevented"] for seen in keys_seen(run, "k") + keys_seen(run, "w")),
          "the page did not take its keys: %r" % events(run, "key"))
    # Quit is the shell's: the page that takes Ctrl+Q never sees it, and the shell quits (the
    # page has no close listener, so the close goes ahead at once).
    key("ctrl+q")
    check(run.wait_exit() == 0, "the shell's exit status was %r" % run.process.returncode)
    check(not keys_seen(run, "q"), "the page saw the shell's Ctrl+Q: %r" % events(run, "key"))
    check(not events(run, "menu-bar"), "a key the page took reached the menu: %r"
          % events(run, "menu-bar"))


def case_keys_the_page_lets_pass(args):
    run, window, _ = start(args, mode="plain")
    click_part(window, 2)
    key("ctrl+k")
    wait_for("search.open", lambda: events(run, "menu-bar") or None)
    key("ctrl+w")
    menu = wait_for("tab.close", lambda: len(events(run, "menu-bar")) >= 2 and events(run, "menu-bar"))
    check([seen["detail"] for seen in menu] == ["search.open", "tab.close"],
          "the menu events were %r" % menu)
    check(len(keys_seen(run, "k")) == 1 and len(keys_seen(run, "w")) == 1 and
          not any(seen["prevented"] for seen in events(run, "key")),
          "the page saw the keys %r" % events(run, "key"))


def window_size(window):
    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True, check=True).stdout
    fields = dict(line.split("=", 1) for line in shape.split())
    return [int(fields["WIDTH"]), int(fields["HEIGHT"])]


def case_full_screen(args):
    run, window, loaded = start(args)
    check(window_size(window)[1] > loaded["height"], "the window has no menu bar above the page")
    click_part(window, 1)  # the page's full-screen button (a user's gesture)
    wait_for("the page in full screen", lambda: any(seen["on"] for seen in events(run, "fullscreen")))
    # All of the window is the page's: no menu bar above it. (With no window manager on this
    # display the window keeps its size; a desktop's makes it the screen's.)
    wait_for("the page's viewport to fill the window", lambda: any(
        [seen["width"], seen["height"]] == window_size(window) for seen in events(run, "resize"))
        or None)
    key("Escape")
    wait_for("the page out of full screen",
             lambda: [seen["on"] for seen in events(run, "fullscreen")] == [True, False])
    wait_for("the page's viewport back to %dx%d" % (loaded["width"], loaded["height"]),
             lambda: [events(run, "resize")[-1]["width"], events(run, "resize")[-1]["height"]] ==
             [loaded["width"], loaded["height"]])


def last_width_near(run, width):
    """True when the page's last resize made it `width` CSS pixels wide, give or take rounding."""
    seen = events(run, "resize")
    return bool(seen) and abs(seen[-1]["width"] - width) <= 1


def quit_with_keys(run):
    key("ctrl+q")
    check(run.wait_exit() == 0, "the shell's exit status was %r" % run.process.returncode)


def case_zoom(args):
    run, window, loaded = start(args)
    check(loaded["width"] == 1400, "the page began %r wide" % loaded["width"])
    click_part(window, 2)
    # At 110 % the page's viewport is 1400 / 1.1 CSS pixels wide, at 90 % 1400 / 0.9.
    key("ctrl+plus")
    wait_for("110 %", lambda: last_width_near(run, 1400 / 1.1))
    key("ctrl+minus", "ctrl+minus")
    wait_for("90 %", lambda: last_width_near(run, 1400 / 0.9))
    quit_with_keys(run)

    run, window, loaded = start(args, folder=run.folder)
    check(abs(loaded["width"] - 1400 / 0.9) <= 1, "after a restart the page is %r wide, not 90 %%'s"
          % loaded["width"])
    click_part(window, 2)
    key("ctrl+0")
    wait_for("100 %", lambda: last_width_near(run, 1400))
    quit_with_keys(run)

    # Whatever is in the kept level's place, the page starts at 100 %.
    kept = os.path.join(run.home, ".config", "app.varnex.desktop", "page-zoom-main")
    for planted in ("fifo", "not a number", "1e9"):
        os.unlink(kept)
        if planted == "fifo":
            os.mkfifo(kept)
        else:
            with open(kept, "w") as out:
                out.write(planted)
        run, window, loaded = start(args, folder=run.folder)
        check(loaded["width"] == 1400, "with %r kept the page is %r wide" % (planted, loaded["width"]))
        quit_with_keys(run)
        check("ignoring the kept zoom level" in run.stderr_text(),
              "nothing logged about %r:\n%s" % (planted, run.stderr_text()))


def case_media_and_text(args):
    run, _, _ = start(args, mode="media")
    seen = wait_for("the page's media report", lambda: next(iter(events(run, "media")), None))
    check(seen["h264"] == "probably", "an H.264/AAC video: canPlayType says %r" % seen["h264"])
    check(seen["emoji"], "an emoji is not drawn in colour (no colour emoji font)")
    check(seen["cjk"], "a CJK character is drawn as a missing glyph (no CJK font)")


def handled(record):
    try:
        with open(record) as lines:
            return lines.read().split()
    except FileNotFoundError:
        return []


def logged(run, text):
    return wait_for("the log line %r" % text, lambda: text in run.stderr_text())


def case_links(args):
    folder = tempfile.mkdtemp(prefix="desktop-", dir=args.scratch)
    env, record = recording_handler(folder, ("http", "https", "mailto"))
    run, window, loaded = start(args, mode="links", folder=folder, extra_env=env)
    other = loaded["elsewhere"]
    # A frame from another origin loads in the page as it always did.
    wait_for("the frame from the other origin",
             lambda: any(seen["path"] == "/framed" for seen in events(run, "elsewhere")))

    click_part(window, 3)  # a plain link to the other origin: the browser's
    wait_for("the link in the browser", lambda: other + "/linked" in handled(record))
    logged(run, "[Window] opened %s/linked in the default browser" % other)
    click_part(window, 4)  # mailto: the desktop's mail program
    wait_for("the mail link's handler", lambda: any(uri.startswith("mailto:someone@example.test")
                                                   for uri in handled(record)))
    logged(run, "[Window] opened mailto:someone@example.test")

    click_part(window, 5)  # a script's navigation: refused
    logged(run, "[Window] refused a navigation to %s/scripted: not asked for by the user" % other)
    click_part(window, 6)  # a same-origin link that redirects elsewhere: refused
    logged(run, "[Window] refused a navigation to %s/redirected: not asked for by the user" % other)

    # The window is still on the page, which answers as before.
    check(text_of(run) == "", "the page did not answer")
    check(len(events(run, "loaded")) == 1, "the page was replaced: %r" % events(run, "loaded"))
    check(not any(seen["path"] == "/linked" for seen in events(run, "elsewhere")),
          "the window fetched the link it handed over")
    check(len(handled(record)) == 2, "the handlers were asked for %r" % handled(record))

    click_part(window, 7)  # within the page's origin: navigates
    wait_for("the page's second load", lambda: len(events(run, "loaded")) == 2)


CASES = {
    "links": case_links,
    "media-and-text": case_media_and_text,
    "zoom": case_zoom,
    "full-screen": case_full_screen,
    "keys-the-page-takes": case_keys_the_page_takes,
    "keys-the-page-lets-pass": case_keys_the_page_lets_pass,
    "spelling": case_spelling,
    "undo": case_undo,
}

if __name__ == "__main__":
    sys.exit(run_case(CASES, SHELL_OPTIONS, report=lambda run: shell_report(run, True)))
