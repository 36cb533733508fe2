#!/bin/sh
# shell-key.sh VARNEX NODE ENGINE: runs the shell (a development run of ENGINE, the demo engine)
# until the engine tells its standard error whether it got its storage key, prints that line and
# then the shell's exit status after a SIGTERM. The demo page lets a close go ahead.
set -eu
scratch=$(mktemp -d /tmp/varnex-shell-key.XXXXXX)
mkdir -p "$scratch/home/.varnex"
echo '{"app.onlineServices": "off"}' > "$scratch/home/.varnex/settings.json"
HOME="$scratch/home" VARNEX_NODE="$2" VARNEX_CLI="$3" "$1" 2> "$scratch/stderr" &
shell=$!
trap 'kill -KILL $shell 2>/dev/null || true; rm -rf "$scratch"' EXIT
line=
for _ in $(seq 600); do
  line=$(grep -m1 -E '\[engine\] (storage key received|no storage key)' "$scratch/stderr" || true)
  [ -n "$line" ] && break
  kill -0 $shell 2>/dev/null || break
  sleep 0.05
done
echo "${line:-the engine said nothing of its key}"
kill -TERM $shell 2>/dev/null || true
status=0
wait $shell || status=$?
echo "shell: $status"
