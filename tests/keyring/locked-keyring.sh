#!/bin/sh
# locked-keyring.sh PROMPTER empty|item HELPER [ARGS...]: in a session of its own (private
# folders, a private bus that activates nothing, its own gnome-keyring), optionally stores the
# item by hand, locks the login collection, runs HELPER, then prints how many matching items
# exist and what the session's prompter was asked ("prompter: begin password stop ...").
# PROMPTER is what stands in for the session's system prompter: "answer" gives the keyring's
# password, "cancel" cancels, "silent" never answers, "none" leaves the session without one.
# Everything it started is ended on the way out.
set -eu
if [ -z "${VARNEX_LOCKED_SESSION:-}" ]; then
  # The bus daemon hands its environment to what it activates: set the folders before it starts.
  scratch=$(mktemp -d /tmp/varnex-locked.XXXXXX)
  export XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/data" VARNEX_LOCKED_SESSION=1
  export VARNEX_PROMPTER_REPORT="$scratch/prompter"
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"; chmod 700 "$XDG_RUNTIME_DIR"
  : > "$VARNEX_PROMPTER_REPORT"
  status=0
  dbus-run-session --config-file="$(dirname "$0")/no-services.conf" -- "$0" "$@" || status=$?
  rm -rf "$scratch"
  exit $status
fi

password=locked-test
prompter=$1; mode=$2; shift 2
daemon= stand_in=
trap 'for pid in $daemon $stand_in; do kill "$pid" 2>/dev/null || true; done' EXIT
eval "$(printf %s "$password" | gnome-keyring-daemon --unlock --components=secrets)"
gdbus wait --session --timeout 10 org.freedesktop.secrets
daemon=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets |
  awk '/uint32/ { print $2 }')

if [ "$mode" = item ]; then
  printf %s 'made by hand' | secret-tool store --label=x service "Varnex Safe Storage" account Varnex
fi
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login \
  >/dev/null

if [ "$prompter" != none ]; then
  /usr/bin/python3 "$(dirname "$0")/stand_in_prompter.py" "$prompter" "$password" \
    "$VARNEX_PROMPTER_REPORT" > "$VARNEX_PROMPTER_REPORT.ready" &
  stand_in=$!
  gdbus wait --session --timeout 10 org.gnome.keyring.SystemPrompter
fi

"$@"
# Locked items are still listed (their secrets are not).
echo "items: $(secret-tool search --all service "Varnex Safe Storage" account Varnex 2>&1 | grep -c '^\[' || true)"
echo "prompter:" $(cat "$VARNEX_PROMPTER_REPORT")
