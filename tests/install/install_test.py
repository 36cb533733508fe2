#!/usr/bin/python3
"""Install tests: `cmake --install` into a scratch prefix and the Debian package unpacked into a
scratch root, each checked where its desktop entry points and then started the way a desktop
starts it, from the entry's Exec line, with the demo engine the bundle carries. Under Xvfb with
no window manager (scripts/lib/with-session.sh): the window, its X11 class and icon, the
application's name on the accessibility bus, and the update status the demo page shows.

usage: install_test.py CASE --build DIR --source DIR --x-window PATH --scratch DIR
"""
import configparser
import glob
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "desktop"))
from shell_test import (Failure, check, hold_bundle_id, run_case,  # noqa: E402
                        visible_window, wait_for)

APP_ID = "app.varnex.desktop"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# 77: the case cannot run here (ctest shows it as skipped, not passed).
SKIPPED = 77


class Skip(Exception):
    pass


def run_tool(command, what, **options):
    done = subprocess.run(command, capture_output=True, text=True, **options)
    check(done.returncode == 0, "%s failed (%s):\n%s%s" % (what, done.returncode, done.stdout,
                                                          done.stderr))
    return done.stdout


def desktop_entry(path):
    parser = configparser.RawConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as text:
        parser.read_file(text)
    return dict(parser["Desktop Entry"])


def exec_command(entry):
    """The Exec line as a desktop launcher reads it: the string escapes first, then the quoting
    (shlex's POSIX rules inside double quotes are the entry format's), then %% as a percent."""
    value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(
        m.group(1), m.group(1)), entry["Exec"])
    return [word.replace("%%", "%") for word in shlex.split(value)]


def check_entry_and_metainfo(share, prefix):
    """The installed entry and metainfo pass their validators and name what is installed."""
    entry_path = os.path.join(share, "applications", APP_ID + ".desktop")
    metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
    run_tool(["desktop-file-validate", entry_path], "desktop-file-validate")
    run_tool(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo], "appstreamcli")
    entry = desktop_entry(entry_path)
    check(entry["Name"] == "Varnex", "the entry's Name is %r" % entry["Name"])
    check(entry["Icon"] == APP_ID, "the entry's Icon is %r" % entry["Icon"])
    check(exec_command(entry) == [os.path.join(prefix, "bin", "varnex")],
          "the entry starts %r" % exec_command(entry))
    icons = os.path.join(share, "icons", "hicolor")
    for size in ICON_SIZES:
        png = os.path.join(icons, "%dx%d" % (size, size), "apps", APP_ID + ".png")
        check(os.path.isfile(png), "no %dx%d icon at %s" % (size, size, png))
        with open(png, "rb") as image:
            header = image.read(24)
        check(header[:8] == b"\x89PNG\r\n\x1a\n" and
              (int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")) ==
              (size, size), "%s is not a %dx%d PNG" % (png, size, size))
    check(os.path.isfile(os.path.join(icons, "scalable", "apps", APP_ID + ".svg")),
          "no scalable icon")
    with open(metainfo, encoding="utf-8") as text:
        check("<launchable type=\"desktop-id\">%s.desktop</launchable>" % APP_ID in text.read(),
              "the metainfo does not name the desktop entry")
    return entry


def check_bundle(root, prefix):
    """PREFIX/lib/varnex/Varnex.app is the bundle; PREFIX/bin/varnex reaches its executable."""
    bundle = os.path.join(root + prefix, "lib", "varnex", "Varnex.app")
    executable = os.path.join(bundle, "Contents", "MacOS", "varnex")
    for part in ("Info.plist", "MacOS/varnex-engine", "Frameworks/libvarnex-desktop.so",
                 "Frameworks/libvarnex-updater.so", "Resources/engine/main.js",
                 "Resources/icons/hicolor/48x48/apps/%s.png" % APP_ID):
        check(os.path.exists(os.path.join(bundle, "Contents", part)), "the bundle lacks " + part)
    check(os.access(executable, os.X_OK), "the bundle's executable is not executable")
    launcher = os.path.join(root + prefix, "bin", "varnex")
    check(os.path.realpath(launcher) == os.path.realpath(executable),
          "%s does not lead to %s" % (launcher, executable))
    return bundle


class Launch:
    """The program an entry starts, with a scratch home that asks no update server."""

    def __init__(self, args, command, folder):
        hold_bundle_id(args.scratch)
        self.folder = folder
        self.home = os.path.join(folder, "home")
        os.makedirs(os.path.join(self.home, ".varnex"), exist_ok=True)
        with open(os.path.join(self.home, ".varnex", "settings.json"), "w") as settings:
            settings.write('{"app.updates": "never"}\n')
        env = dict(os.environ)
        for name in ("VARNEX_ENGINE", "VARNEX_CLI", "VARNEX_NODE", "XDG_CACHE_HOME",
                     "XDG_CONFIG_HOME", "XDG_STATE_HOME"):
            env.pop(name, None)
        env["HOME"] = self.home
        # A packaged run's log: the XDG state folder's default place under the home folder.
        self.log_file = os.path.join(self.home, ".local", "state", "app.varnex.desktop", "logs",
                                     "app.log")
        self.stderr_path = os.path.join(folder, "stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr,
                                        start_new_session=True)
        Launch.current = self

    def exited(self):
        return self.process.poll() is not None

    def log(self):
        try:
            with open(self.log_file, "rb") as text:
                return text.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as text:
            return text.read().decode(errors="replace") + "\n--- app.log ---\n" + self.log()

    def kill(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()


Launch.current = None


def accessible_application(launch):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def probe():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == launch.process.pid:
                    return app
            except gi.repository.GLib.Error:
                continue
        return None
    return wait_for("the shell on the accessibility bus", probe)


def accessible_walk(node, limit, depth=0):
    """The accessible tree below `node`, at most `limit` deep. A part of the tree may belong to a
    process that is going (another copy ending, a web process being replaced) and fail while it
    is read: it is skipped, and the caller's next probe looks again."""
    from gi.repository import GLib
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        yield from accessible_walk(child, limit, depth + 1)


def page_update_status(launch):
    """The update status as the demo page shows it (its Updates card prints the state that
    update_state answered), read through the accessibility bus like a screen reader would."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    def walk(node):
        return accessible_walk(node, 40)

    def probe():
        check(not launch.exited(), "the shell exited:\n" + launch.stderr_text())
        try:
            return read_status(accessible_application(launch))
        except GLib.Error:
            return None  # a part went away while it was read: look again

    def read_status(app):
        for node in walk(app):
            if node.get_role() != Atspi.Role.DOCUMENT_WEB:
                continue
            for part in walk(node):
                try:
                    if part.get_text_iface() is None:
                        continue
                    text = Atspi.Text.get_text(part, 0, Atspi.Text.get_character_count(part))
                except GLib.Error:
                    continue
                found = re.search(r'\{[^{}]*"status": "(\w+)"[^{}]*\}', text or "")
                if found:
                    return json.loads(found.group(0))
        return None
    return wait_for("the page's update state", probe, timeout=30)


def about_logo_size(launch):
    """Opens Varnex > About through the accessibility bus and gives the size of its logo; closes
    the panel again and waits until it has gone."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    def walk(node):
        return accessible_walk(node, 12)

    def first(root, role, name=None):
        for node in walk(root):
            try:
                if node.get_role() == role and (name is None or node.get_name() == name):
                    return node
            except GLib.Error:
                continue
        return None

    app = accessible_application(launch)
    about = wait_for("the About menu item",
                     lambda: first(app.get_child_at_index(0), Atspi.Role.MENU_ITEM, "About"))
    Atspi.Action.do_action(about, 0)
    panel = wait_for("the About panel", lambda: first(app, Atspi.Role.DIALOG, "About Varnex"))
    logo = first(panel, Atspi.Role.ICON) or first(panel, Atspi.Role.IMAGE)
    check(logo is not None, "the About panel shows no image")
    size = Atspi.Image.get_image_size(logo)
    close = first(panel, Atspi.Role.PUSH_BUTTON, "Close")
    if close is not None:
        Atspi.Action.do_action(close, 0)
        wait_for("the About panel to close",
                 lambda: first(app, Atspi.Role.DIALOG, "About Varnex") is None)
    return size.x, size.y


def window_icon_sizes(window):
    shown = run_tool(["xprop", "-id", window, "_NET_WM_ICON"], "xprop _NET_WM_ICON")
    return {(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", shown)}


def start_and_check(args, command, folder, entry):
    """Starts what the entry's Exec names and checks the desktop's view of it; returns the run
    and its window, open."""
    launch = Launch(args, command, folder)
    window = visible_window(launch, "Varnex")
    shown = run_tool(["xprop", "-id", window, "WM_CLASS"], "xprop WM_CLASS")
    classes = re.findall(r'"([^"]*)"', shown)
    check(classes == ["Varnex", entry["StartupWMClass"]],
          "WM_CLASS is %r; the entry's StartupWMClass is %r" % (classes, entry["StartupWMClass"]))
    sizes = window_icon_sizes(window)
    check({(16, 16), (48, 48), (128, 128)} <= sizes, "the window's icons are %s" % sorted(sizes))
    name = accessible_application(launch).get_name()
    check(name == "Varnex", "the accessibility bus names the application %r" % name)
    return launch, window


def check_about_logo(launch):
    logo = about_logo_size(launch)
    check(logo == (128, 128), "the About panel's logo is %r, not the 128x128 icon" % (logo,))


def close_and_wait(args, launch, window):
    run_tool([args.x_window, "close", window], "x-window close")
    wait_for("the shell to exit", launch.exited, 15)
    check(launch.process.returncode == 0,
          "closing the window ended the shell with status %s\n%s" %
          (launch.process.returncode, launch.stderr_text()))


def install(args, prefix):
    run_tool(["cmake", "--install", args.build, "--prefix", prefix], "cmake --install")


def scratch_folder(args):
    return tempfile.mkdtemp(prefix="install-", dir=args.scratch)


# ---- cases ---------------------------------------------------------------------------------------

def case_user_prefix(args):
    """A per-user install: the prefix is the user's own, so the copy can update itself. The
    prefix holds a space, which the entry's Exec line must quote."""
    folder = scratch_folder(args)
    prefix = os.path.join(folder, "local prefix")
    install(args, prefix)
    check_bundle("", prefix)
    entry = check_entry_and_metainfo(os.path.join(prefix, "share"), prefix)
    launch, window = start_and_check(args, exec_command(entry), folder, entry)
    check_about_logo(launch)
    state = page_update_status(launch)
    check(state.get("status") == "none" and state.get("mode") == "never",
          "a writable install shows the update state %r" % state)
    check(os.path.isfile(launch.log_file),
          "no application log: the entry did not start a packaged run")
    close_and_wait(args, launch, window)


def read_only(prefix):
    """The command prefix that runs a program with `prefix` read-only. As root, write
    permissions mean nothing, so the prefix is bound read-only in a private mount namespace;
    otherwise taking the write permission away is enough."""
    if os.geteuid() != 0:
        for folder, _, _ in os.walk(prefix):
            os.chmod(folder, 0o555)
        return []
    return as_root_read_only(prefix)


def writable_again(prefix):
    """Undoes read_only's permissions, so the scratch folder can be removed."""
    if os.geteuid() != 0:
        for folder, _, _ in os.walk(prefix):
            os.chmod(folder, 0o755)


def as_root_read_only(prefix):
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True)
    if probe.returncode != 0:
        raise Skip("running as root without a private mount namespace: %s" %
                   probe.stderr.decode(errors="replace").strip())
    script = ('mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" "$1" && shift && '
              'exec "$@"')
    return ["unshare", "--mount", "sh", "-c", script, "read-only", prefix]


def case_read_only_prefix(args):
    """A system-wide install the user cannot write to: the bundle cannot be replaced, so the
    update service reports "blocked" instead of trying."""
    folder = scratch_folder(args)
    prefix = os.path.join(folder, "system")
    install(args, prefix)
    entry = check_entry_and_metainfo(os.path.join(prefix, "share"), prefix)
    try:
        launch, window = start_and_check(args, read_only(prefix) + exec_command(entry), folder,
                                         entry)
        state = page_update_status(launch)
        check(state == {"status": "blocked"},
              "a read-only install shows the update state %r" % state)
        bundle = os.path.join(prefix, "lib", "varnex", "Varnex.app")
        check("[Updates] cannot replace " + bundle in launch.log(),
              "the log does not say the bundle cannot be replaced")
        close_and_wait(args, launch, window)
    finally:
        writable_again(prefix)


def elf_sections(path):
    shown = run_tool(["readelf", "-S", "-W", path], "readelf -S")
    return set(re.findall(r"\]\s+(\S+)", shown))


def build_id(path):
    found = re.search(r"Build ID:\s*([0-9a-f]+)", run_tool(["readelf", "-n", path], "readelf -n"))
    check(found, "%s has no build id" % path)
    return found.group(1)


def case_debian_package(args):
    """scripts/package makes the packages of this build; dpkg installs them into a scratch root
    against this machine's package database (so every dependency must be one it can meet), and
    the program the entry names runs from there, stripped, with its symbols in the -dbgsym."""
    folder = scratch_folder(args)
    out = os.path.join(folder, "dist")
    made = run_tool([os.path.join(args.source, "scripts", "package"), "--build", args.build,
                     "--out", out], "scripts/package").split()
    check(len(made) == 2 and all(os.path.isfile(p) for p in made), "the packages are %r" % made)
    package, symbols = made
    check(re.fullmatch(r"varnex_[0-9.]+_\w+\.deb", os.path.basename(package)),
          "the package is named %s" % os.path.basename(package))
    fields = run_tool(["dpkg-deb", "--field", package, "Package", "Depends"], "dpkg-deb --field")
    for needed in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "nodejs"):
        check(needed in fields, "the package does not depend on %s:\n%s" % (needed, fields))
    # What pages commonly need from the desktop: decoders, an emoji and a CJK font, a dictionary.
    recommends = run_tool(["dpkg-deb", "--field", package, "Recommends"], "dpkg-deb --field")
    for wanted in ("gnome-keyring", "gstreamer1.0-libav", "fonts-noto-color-emoji",
                   "fonts-noto-cjk", "hunspell-en-us | hunspell-dictionary"):
        check(wanted in recommends, "the package does not recommend %s:\n%s" % (wanted, recommends))

    root = os.path.join(folder, "root")
    database = os.path.join(root, "var", "lib", "dpkg")
    for part in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(database, part))
    shutil.copy("/var/lib/dpkg/status", os.path.join(database, "status"))
    open(os.path.join(database, "available"), "w").close()
    run_tool(["dpkg", "--root=" + root, "--log=/dev/null", "--force-not-root",
              "--force-script-chrootless", "--install", package, symbols], "dpkg --install")

    bundle = check_bundle(root, "/usr")
    entry = check_entry_and_metainfo(os.path.join(root, "usr", "share"), "/usr")
    programs = [os.path.join(bundle, "Contents", "MacOS", "varnex")] + sorted(
        glob.glob(os.path.join(bundle, "Contents", "Frameworks", "*.so")))
    for program in programs:
        sections = elf_sections(program)
        check(".symtab" not in sections and ".debug_info" not in sections,
              "%s is not stripped" % program)
        check(".gnu_debuglink" in sections, "%s names no debug file" % program)
        ident = build_id(program)
        debug = os.path.join(root, "usr", "lib", "debug", ".build-id", ident[:2],
                             ident[2:] + ".debug")
        check(os.path.isfile(debug), "no debug symbols for %s at %s" % (program, debug))
        check(build_id(debug) == ident and ".debug_info" in elf_sections(debug),
              "%s does not hold %s's symbols" % (debug, program))

    command = [root + word if word.startswith("/") else word for word in exec_command(entry)]
    launch, window = start_and_check(args, command, folder, entry)
    close_and_wait(args, launch, window)


def case_debian_lintian(args):
    """The package passes lintian: no error and no warning (copyright, changelog, manual page
    included), and its programs carry the hardening flags (bindnow, fortified functions)."""
    if shutil.which("lintian") is None:
        raise Skip("lintian is not installed")
    folder = scratch_folder(args)
    made = run_tool([os.path.join(args.source, "scripts", "package"), "--build", args.build,
                     "--out", os.path.join(folder, "dist")], "scripts/package").split()
    done = subprocess.run(["lintian", "--display-info", "--tag-display-limit", "0",
                           "--fail-on", "error,warning"] + made, capture_output=True, text=True)
    tags = [line for line in done.stdout.splitlines() if re.match(r"[EWI]: ", line)]
    check(done.returncode == 0 and not any(line.startswith(("E:", "W:")) for line in tags),
          "lintian finds fault with the packages:\n" + done.stdout + done.stderr)
    hardening = [line for line in tags if "hardening-" in line]
    check(not hardening, "the programs lack hardening flags:\n" + "\n".join(hardening))


CASES = {
    "user-prefix": case_user_prefix,
    "read-only-prefix": case_read_only_prefix,
    "debian-package": case_debian_package,
    "debian-lintian": case_debian_lintian,
}


def main():
    cases = {}
    for name, case in CASES.items():
        def guarded(args, case=case):
            try:
                case(args)
            except Skip as skip:
                print("skipped: %s" % skip)
                sys.exit(SKIPPED)
        cases[name] = guarded
    return run_case(cases, ("--build", "--source", "--x-window", "--scratch"),
                    current=lambda: Launch.current,
                    report=lambda launch: "--- shell's standard error ---\n" +
                    launch.stderr_text(),
                    end=lambda launch: launch.kill())


if __name__ == "__main__":
    sys.exit(main())
