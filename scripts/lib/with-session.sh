#!/usr/bin/env bash
# with-session.sh COMMAND...: runs COMMAND inside a private desktop session: a fresh virtual display,
# a private D-Bus session bus and an unlocked Secret Service keyring, all torn down afterwards.
# Nothing of the user's own session (display, bus, keyring) is touched.
set -euo pipefail

scratch=$(mktemp -d /tmp/varnex-session.XXXXXX)
export XDG_RUNTIME_DIR=$scratch/run XDG_DATA_HOME=$scratch/data
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"; chmod 700 "$XDG_RUNTIME_DIR"

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "with-session: Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"

# The keyring daemon runs in the foreground so that its process id is ours to end.
dbus-run-session -- bash -c '
  printf %s varnex-test | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >/dev/null 2>&1 &
  keyring=$!
  gdbus wait --session --timeout 10 org.freedesktop.secrets ||
    echo "with-session: the keyring did not come up" >&2
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null
  exit $status
' with-session "$@"
