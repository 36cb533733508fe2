#!/bin/sh
# stalled-service.sh STALLED HELPER [ARGS...]: on a private bus that can activate nothing, STALLED
# takes the Secret Service's name and freezes; then HELPER runs against it. STALLED is ended on
# the way out.
set -eu
if [ -z "${VARNEX_STALLED_SESSION:-}" ]; then
  export VARNEX_STALLED_SESSION=1
  exec dbus-run-session --config-file="$(dirname "$0")/no-services.conf" -- "$0" "$@"
fi
stalled=$1; shift
ready=$(mktemp /tmp/varnex-stalled.XXXXXX)
"$stalled" > "$ready" &
pid=$!
trap 'kill -KILL $pid 2>/dev/null || true; rm -f "$ready"' EXIT
until [ -s "$ready" ]; do
  kill -0 $pid 2>/dev/null || { echo "the stand-in service did not start" >&2; exit 1; }
  sleep 0.02
done
"$@"
