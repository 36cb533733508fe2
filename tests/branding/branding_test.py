#!/usr/bin/python3
"""Apps built on the shell. A second app, Perlnote (tests/branding/perlnote/app.json: another
name, id, program and icon, no update settings), built from the same sources as Varnex, must name
itself everywhere a user or the desktop sees a name, and share nothing with Varnex on the same
machine: not the storage key, the log, the window state or the single-instance name. Under Xvfb
with no window manager (scripts/lib/with-session.sh), with the session's real keyring. The menus'
mnemonics are checked here too, with real keys, since they carry the product name.

usage: branding_test.py CASE --varnex PATH --x-window PATH --node PATH --updater-module PATH
                        --scratch DIR --branded DIR --source DIR
"""
import configparser
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "desktop"))
from shell_test import (SHELL_OPTIONS, Atspi, Run, check, dialog_of, run_case,  # noqa: E402
                        shell_report, shell_tops, visible_window, wait_for, walk)

ENGINE = os.path.join(HERE, "brand_engine.js")
VARNEX = {"name": "Varnex", "id": "app.varnex.desktop", "program": "varnex",
          "service": "Varnex Safe Storage", "account": "Varnex"}
PERLNOTE = {"name": "Perlnote", "id": "org.example.Perlnote", "program": "perlnote",
            "service": "Perlnote Safe Storage", "account": "Perlnote"}


def state_log(home, app):
    return os.path.join(home, ".local", "state", app["id"], "logs", "app.log")


class BrandedRun(Run):
    """A packaged run of the branded program: <Name>.app/Contents/MacOS/<program> with the test
    engine beside it as varnex-engine."""

    def __init__(self, args, mode="serve", home=None):
        """home: another run's home folder, to run as the same user."""
        folder = tempfile.mkdtemp(prefix="branding-", dir=args.scratch)
        home = home or os.path.join(folder, "home")
        super().__init__(args, packaged=True, mode=mode, engine=ENGINE, folder=folder,
                         extra_env={"HOME": home}, log=state_log(home, PERLNOTE))
        self.home = home

    def make_bundle(self):
        contents = os.path.join(self.folder, "Perlnote.app", "Contents")
        macos = os.path.join(contents, "MacOS")
        os.makedirs(macos)
        program = os.path.join(macos, "perlnote")
        shutil.copy2(os.path.join(self.args.branded, "bin", "perlnote"), program)
        shutil.copy2(os.path.join(self.args.branded, "Info.plist"), contents)
        frameworks = os.path.join(contents, "Frameworks")
        os.makedirs(frameworks)
        for module in ("libvarnex-updater.so", "libvarnex-desktop.so"):
            shutil.copy2(os.path.join(os.path.dirname(self.args.updater_module), module),
                         frameworks)
        engine = os.path.join(macos, "varnex-engine")
        with open(engine, "w") as out:
            out.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (self.args.node, ENGINE))
        os.chmod(engine, 0o755)
        return program


def events(run, kind):
    return [seen for seen in run.reports() if seen.get("event") == kind]


def loaded(run):
    return wait_for("the page to load", lambda: events(run, "loaded") or None, 30)[0]


def keyring_item(app):
    found = subprocess.run(["secret-tool", "lookup", "service", app["service"], "account",
                            app["account"]], capture_output=True, text=True)
    return found.stdout if found.returncode == 0 else None


def clear_keyring_item(app):
    subprocess.run(["secret-tool", "clear", "service", app["service"], "account",
                    app["account"]], capture_output=True)


def accessible_app(run):
    atspi = Atspi()

    def probe():
        desktop = atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == run.process.pid:
                    return app
            except Exception:
                continue
        return None
    return wait_for("the shell on the accessibility bus", probe)


def menu_bar_names(run):
    """The names of the menu bar's menus and of their items, as the accessibility bus gives
    them: {menu: [item, ...]}."""
    atspi = Atspi()

    def probe():
        for top in shell_tops(run):
            for node in walk(top, limit=8):
                try:
                    if node.get_role() != atspi.Role.MENU_BAR:
                        continue
                    out = {}
                    for i in range(node.get_child_count()):
                        menu = node.get_child_at_index(i)
                        out[menu.get_name()] = [
                            item.get_name() for item in walk(menu, limit=3)
                            if item is not menu and item.get_role() == atspi.Role.MENU_ITEM]
                    return out
                except Exception:
                    continue
        return None
    return wait_for("the menu bar on the accessibility bus", probe)


def wm_class(window):
    shown = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True,
                           check=True).stdout
    return re.findall(r'"([^"]*)"', shown)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True)


# ---- cases ---------------------------------------------------------------------------------------

def case_side_by_side(args):
    """Varnex and Perlnote run at once, for one user: each is its own application to the
    desktop and to the session bus (neither hands over to the other), each has its own keychain
    item, log and window state, and Perlnote, built without update settings, asks no server."""
    for app in (VARNEX, PERLNOTE):
        clear_keyring_item(app)
    varnex = Run(args, packaged=True, engine=ENGINE)
    try:
        # One home for both, as for one user.
        both_running(varnex, BrandedRun(args, home=varnex.home))
    finally:
        varnex.kill()  # the watchdog's end takes the last run only
        for app in (VARNEX, PERLNOTE):
            clear_keyring_item(app)


def both_running(varnex, perlnote):
    windows = {}
    for run, app in ((varnex, VARNEX), (perlnote, PERLNOTE)):
        windows[app["name"]] = visible_window(run, app["name"])
        check(wm_class(windows[app["name"]]) == [app["name"], app["name"]],
              "%s's WM_CLASS is %r" % (app["name"], wm_class(windows[app["name"]])))
        name = accessible_app(run).get_name()
        check(name == app["name"], "the accessibility bus names %s %r" % (app["name"], name))
    seen = {app["name"]: loaded(run) for run, app in ((varnex, VARNEX), (perlnote, PERLNOTE))}
    for run, app in ((varnex, VARNEX), (perlnote, PERLNOTE)):
        given = seen[app["name"]]["key"]
        check(given and re.fullmatch(r"[0-9a-f]{64}", given),
              "%s's engine got %r for its key" % (app["name"], given))
        check(keyring_item(app) == given, "%s's key is not the keyring's item %s/%s" %
              (app["name"], app["service"], app["account"]))
    check(seen["Varnex"]["key"] != seen["Perlnote"]["key"], "the two apps got one storage key")

    check(seen["Perlnote"].get("state") == {"status": "off"},
          "Perlnote, built without update settings, shows the update state %r" %
          seen["Perlnote"].get("state"))
    perlnote_log = open(perlnote.log).read()
    check("[info] [Updates] off, not configured: this build names no update endpoint and key\n"
          in perlnote_log, "Perlnote's log does not say updates are not configured:\n" +
          perlnote_log)
    check("[Updates] check failed" not in perlnote_log and "nothing newer" not in perlnote_log,
          "Perlnote checked for updates:\n" + perlnote_log)
    check(os.path.isfile(varnex.log) and varnex.log != perlnote.log, "the apps share a log")

    names = menu_bar_names(perlnote)
    check(list(names)[:2] == ["Perlnote", "File"] and "Quit Perlnote" in names["Perlnote"],
          "Perlnote's menu bar is %r" % names)

    for run, app in ((varnex, VARNEX), (perlnote, PERLNOTE)):
        run.process.send_signal(signal.SIGTERM)
        status = run.wait_exit()
        check(status == 0, "SIGTERM ended %s with status %s\n%s" %
              (app["name"], status, run.stderr_text()))
    for run, app in ((varnex, VARNEX), (perlnote, PERLNOTE)):
        state = os.path.join(run.home, ".config", app["id"], "window-state.json")
        check(os.path.isfile(state), "%s kept no window state at %s" % (app["name"], state))
        # WebKit's folders are the program name's, the app's name: its cache (made at start; the
        # data folder beside ~/.local/share/<name> is made only once a page stores something).
        cache = os.path.join(run.home, ".cache", app["name"], "WebKitCache")
        check(os.path.isdir(cache), "%s's web cache is not at %s" % (app["name"], cache))
    # Nothing Perlnote wrote in its run names Varnex (the paths of the build tree aside).
    words = [line for line in open(perlnote.log).read().splitlines()
             if "Varnex" in line.replace(os.path.dirname(os.path.dirname(HERE)), "")]
    check(not words, "Perlnote's log names Varnex:\n" + "\n".join(words))


def case_start_failure(args):
    """Perlnote's start-failure dialog: the same words as Varnex's, with its own name."""
    run = BrandedRun(args, mode="words")
    labels, buttons = dialog_of(run, "the start-failure dialog")
    text = ("Perlnote could not start.\n\nIts engine stopped before it was ready.\n\n"
            "The log is at " + run.log)
    check(text in labels, "the dialog says %r, not %r" % (labels, text))
    check(buttons == ["OK"], "the dialog's buttons are %r" % buttons)
    visible_window(run, "Perlnote")  # the dialog's title: no other window exists
    key("Return")
    status = run.wait_exit()
    check(status == 1, "dismissing the dialog ended the shell with status %s" % status)


def desktop_entry(path):
    parser = configparser.RawConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    with open(path, encoding="utf-8") as text:
        parser.read_file(text)
    return dict(parser["Desktop Entry"])


def run_tool(command):
    done = subprocess.run(command, capture_output=True, text=True)
    check(done.returncode == 0, "%s failed (%s):\n%s%s" % (command[0], done.returncode,
                                                          done.stdout, done.stderr))
    return done.stdout + done.stderr


def case_files(args):
    """The desktop entry, the metainfo and Info.plist that Perlnote's record writes: valid, and
    naming Perlnote's program, not Varnex's; no promise of updates from a build that has none."""
    entry_path = os.path.join(args.branded, "org.example.Perlnote.desktop")
    metainfo_path = os.path.join(args.branded, "org.example.Perlnote.metainfo.xml")
    run_tool(["desktop-file-validate", entry_path])
    run_tool(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo_path])
    entry = desktop_entry(entry_path)
    expected = {"Name": "Perlnote", "Comment": "Notes that keep", "Exec": "/usr/bin/perlnote",
                "Icon": "org.example.Perlnote", "StartupWMClass": "Perlnote"}
    for field, value in expected.items():
        check(entry.get(field) == value, "the entry's %s is %r" % (field, entry.get(field)))
    metainfo = open(metainfo_path, encoding="utf-8").read()
    for needed in ("<binary>perlnote</binary>", "<name>Perlnote</name>",
                   "<p>Perlnote shows the page of its engine",
                   '<launchable type="desktop-id">org.example.Perlnote.desktop</launchable>'):
        check(needed in metainfo, "the metainfo lacks %r:\n%s" % (needed, metainfo))
    check("Varnex" not in metainfo and "updates itself" not in metainfo,
          "the metainfo names Varnex or promises updates:\n" + metainfo)
    plist = open(os.path.join(args.branded, "Info.plist"), encoding="utf-8").read()
    for name, value in (("CFBundleName", "Perlnote"), ("CFBundleIdentifier", "org.example.Perlnote"),
                        ("CFBundleExecutable", "perlnote"), ("CFBundleShortVersionString", "1.1.0")):
        check("<key>%s</key>\n\t<string>%s</string>" % (name, value) in plist,
              "Info.plist's %s is not %s:\n%s" % (name, value, plist))


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def case_configure(args):
    """A build configured with Perlnote's description: CMake warns that it has no update
    settings; the record, the install and the Debian control file carry Perlnote's names; and a
    value set by hand outlives later configures, while the description's own follow the file."""
    build = tempfile.mkdtemp(prefix="branding-configure-", dir=args.scratch)
    description = os.path.join(HERE, "perlnote", "app.json")
    configure = ["cmake", "-S", args.source, "-B", build, "-G", "Ninja",
                 "-DVARNEX_APP=" + description]
    said = run_tool(configure)
    check("CMake Warning" in said and "Perlnote names no update endpoint and public key" in said,
          "the configure gave no warning about the update settings:\n" + said)
    config = open(os.path.join(build, "generated", "app-record", "config.hpp")).read()
    for name, value in (("NAME", "Perlnote"), ("PROGRAM", "perlnote"),
                        ("BUNDLE_ID", "org.example.Perlnote"), ("VERSION", "1.1.0"),
                        ("KEYCHAIN_SERVICE", "Perlnote Safe Storage"),
                        ("KEYCHAIN_ACCOUNT", "Perlnote"),
                        ("SETTINGS_PATH", ".perlnote/settings.json"), ("ENDPOINTS", ""),
                        ("PUBKEY", "")):
        check('#define VARNEX_RECORD_%s "%s"\n' % (name, value) in config,
              "the record's %s is not %r:\n%s" % (name, value, config))
    control = open(os.path.join(build, "debian", "control.in")).read()
    check(control.startswith("Package: perlnote\n") and
          "Maintainer: Perlnote Makers <makers@example.org>\n" in control and
          "Depends: @LIBRARIES@\n" in control and "Description: notes that keep\n" in control and
          "Varnex" not in control, "the Debian control file is:\n" + control)
    install = open(os.path.join(build, "cmake_install.cmake")).read()
    check("/lib/perlnote" in install and "Perlnote.app" in install and
          "org.example.Perlnote.desktop" in install and "Varnex.app" not in install,
          "the install does not lay out lib/perlnote/Perlnote.app")

    # A version set by hand stays through a configure without it; the update endpoint the
    # description leaves out stays out, and the id never falls back to Varnex's.
    run_tool(configure + ["-DVARNEX_VERSION=2.0.0"])
    run_tool(["cmake", build])
    check(cache_value(build, "VARNEX_VERSION") == "2.0.0",
          "re-configuring brought back the version %r" % cache_value(build, "VARNEX_VERSION"))
    check(cache_value(build, "VARNEX_UPDATE_ENDPOINT") == "",
          "re-configuring brought back the endpoint %r" % cache_value(build,
                                                                   "VARNEX_UPDATE_ENDPOINT"))
    config = open(os.path.join(build, "generated", "app-record", "config.hpp")).read()
    check('"org.example.Perlnote"' in config and "varnex" not in config.lower().replace(
        "varnex_record", ""), "re-configuring brought back Varnex's values:\n" + config)
    # Naming Varnex's description again takes its values back, the hand-set version excepted.
    run_tool(["cmake", build, "-DVARNEX_APP=" + os.path.join(args.source, "app-record",
                                                             "app.json")])
    check(cache_value(build, "VARNEX_VERSION") == "2.0.0", "the hand-set version was lost")
    check(cache_value(build, "VARNEX_UPDATE_ENDPOINT").startswith("https://"),
          "Varnex's description did not bring its endpoint")
    shutil.rmtree(build, ignore_errors=True)


def case_menus(args):
    """Alt and a menu's letter opens it, and an item's letter picks it, from the web view; the
    accessible names are the titles without the underscores."""
    run = Run(args, packaged=False, mode="refuse-first", engine=ENGINE)
    window = visible_window(run, "Varnex")
    loaded(run)
    names = menu_bar_names(run)
    expected = {"Varnex": ["About", "Quit Varnex"],
                "File": ["Search", "Close Tab", "Close Window"],
                "Edit": ["Undo", "Redo", "Cut", "Copy", "Paste", "Select All"],
                "View": ["Toggle Full Screen"], "Window": ["Minimize", "Zoom"], "Help": []}
    check(names == expected, "the menus are named %r" % names)
    subprocess.run(["xdotool", "mousemove", "--window", window, "700", "400", "click", "1"],
                   check=True)
    # alt+f opens File: s is Search, c Close Tab, w Close Window (a close request: the page
    # refuses the first). alt+a opens the Varnex menu (V is View's): q is Quit.
    steps = [(("alt+f", "s"), "File", "menu-bar", "search.open"),
             (("alt+f", "c"), "File", "menu-bar", "tab.close"),
             (("alt+f", "w"), "File", "close-request", 1),
             (("alt+a", "q"), "Varnex", "close-request", 2)]
    for keys, menu, kind, what in steps:
        before = len(run.reports())
        wait_for("the menus to close", lambda: open_menu(run) is None)
        key(keys[0])
        opened = wait_for("%s to open a menu" % keys[0], lambda: open_menu(run))
        check(opened == menu, "%s opened %r, not %r" % (keys[0], opened, menu))
        key(keys[1])
        seen = wait_for("%s then %s to reach the page" % keys,
                        lambda: [r for r in run.reports()[before:] if r.get("event") == kind]
                        or None)[0]
        got = seen.get("detail", seen.get("count"))
        check(got == what, "%s then %s gave %s %r, not %r" % (keys + (kind, got, what)))
        if kind == "close-request" and what == 1:
            check(not run.exited(), "the refused Close Window ended the shell")
    status = run.wait_exit()
    check(status == 0, "Quit allowed by the page ended the shell with status %s" % status)


def open_menu(run):
    """The name of the menu bar's menu that is open, or None."""
    atspi = Atspi()
    for top in shell_tops(run):
        try:
            for node in walk(top, limit=8):
                if node.get_role() != atspi.Role.MENU_BAR:
                    continue
                for i in range(node.get_child_count()):
                    menu = node.get_child_at_index(i)
                    for item in walk(menu, limit=3):
                        if item is not menu and item.get_state_set().contains(
                                atspi.StateType.SHOWING):
                            return menu.get_name()
        except Exception:
            continue
    return None


CASES = {
    "side-by-side": case_side_by_side,
    "start-failure": case_start_failure,
    "files": case_files,
    "configure": case_configure,
    "menus": case_menus,
}


def main():
    return run_case(CASES, SHELL_OPTIONS + ("--branded", "--source"),
                    report=lambda run: shell_report(run, with_reports=True))


if __name__ == "__main__":
    sys.exit(main())
