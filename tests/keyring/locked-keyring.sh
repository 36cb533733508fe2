#!/bin/sh
# locked-keyring.sh empty|item HELPER [ARGS...]: in a session of its own (private folders, a
# private bus, its own gnome-keyring), optionally stores the item by hand, locks the login
# collection, runs HELPER, then prints how many matching items exist. Everything it started is
# ended on the way out.
set -eu
if [ -z "${VARNEX_LOCKED_SESSION:-}" ]; then
  # The bus daemon hands its environment to what it activates: set the folders before it starts.
  scratch=$(mktemp -d /tmp/varnex-locked.XXXXXX)
  export XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/data" VARNEX_LOCKED_SESSION=1
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"; chmod 700 "$XDG_RUNTIME_DIR"
  status=0
  dbus-run-session -- "$0" "$@" || status=$?
  rm -rf "$scratch"
  exit $status
fi

mode=$1; shift
daemon=
trap '[ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true' EXIT
eval "$(printf %s locked-test | gnome-keyring-daemon --unlock --components=secrets)"

if [ "$mode" = item ]; then
  printf %s 'made by hand' | secret-tool store --label=x service "Varnex Safe Storage" account Varnex
fi
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login \
  >/dev/null
# The service owns its name now (the calls above activated it if need be): note whom to end.
daemon=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets |
  awk '/uint32/ { print $2 }')

"$@"
# Locked items are still listed (their secrets are not).
echo "items: $(secret-tool search --all service "Varnex Safe Storage" account Varnex 2>&1 | grep -c '^\[' || true)"
