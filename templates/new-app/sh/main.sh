#!/bin/sh
# @NAME@'s engine, a POSIX shell script over socat: serves the page in page/ on 127.0.0.1, prints
# its address, and exits when its standard input ends. Standard output carries the address and
# nothing else; diagnostics go to standard error, which a packaged run keeps in the app's log.
#   main.sh                 the engine
#   main.sh --serve-one     one HTTP exchange on standard input and output (socat runs it)
here=$(cd "$(dirname "$0")" && pwd)

note() { printf '[engine] %s\n' "$*" >&2; }

serve_one() {
  read -r method target _ || exit 0
  length=0
  while read -r header; do
    header=$(printf '%s' "$header" | tr -d '\r')
    [ -z "$header" ] && break
    case $header in
      [Cc]ontent-[Ll]ength:*) length=$(printf '%s' "${header#*:}" | tr -dc 0-9) ;;
    esac
  done
  [ "${length:-0}" -gt 1024 ] && length=1024
  if [ "$method" = POST ] && [ "$target" = /api/shown ]; then
    shown=$(head -c "${length:-0}" | tr -c ' -~' '?')
    note "the page shows $shown"
    printf 'HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n'
    exit 0
  fi
  name=${target%%\?*}
  [ "$name" = / ] && name=/index.html
  case $name in
    */../*|*/..|*//*) name=/missing ;;
  esac
  file=$here/page$name
  case $file in
    *.html) type="text/html; charset=utf-8" ;;
    *.js) type="text/javascript; charset=utf-8" ;;
    *.css) type="text/css; charset=utf-8" ;;
    *.svg) type="image/svg+xml" ;;
    *) type="application/octet-stream" ;;
  esac
  if [ "$method" != GET ] || [ ! -f "$file" ]; then
    printf 'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n'
    exit 0
  fi
  printf 'HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %s\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n' \
    "$type" "$(wc -c <"$file" | tr -d ' ')"
  cat "$file"
}

[ "${1:-}" = --serve-one ] && { serve_one; exit 0; }

# The page's web storage belongs to its origin, and the origin includes the port: the engine
# serves on the port of its last run when that port is free.
case ${XDG_STATE_HOME:-} in
  /*) state=$XDG_STATE_HOME ;;
  *) state=$HOME/.local/state ;;
esac
port_file=$state/@ID@/engine-port

listening() { ss -Hltn "sport = :$1" 2>/dev/null | grep -q .; }
any_port() { echo $((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000)); }

port=$(head -c 16 "$port_file" 2>/dev/null | tr -dc 0-9)
[ -n "$port" ] && [ "$port" -ge 1024 ] && [ "$port" -le 65535 ] || port=$(any_port)
tries=0
while :; do
  tries=$((tries + 1))
  [ "$tries" -gt 20 ] && { note "found no free port"; exit 1; }
  if listening "$port"; then port=$(any_port); continue; fi
  socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" SYSTEM:"exec /bin/sh '$here/main.sh' --serve-one" \
    </dev/null &
  server=$!
  # Until it listens, or has ended (another took the port first).
  while kill -0 "$server" 2>/dev/null && ! listening "$port"; do sleep 0.05; done
  kill -0 "$server" 2>/dev/null && break
  port=$(any_port)
done
printf 'http://127.0.0.1:%s/\n' "$port"
if [ "$(cat "$port_file" 2>/dev/null)" != "$port" ]; then
  mkdir -p "$(dirname "$port_file")" && printf '%s\n' "$port" >"$port_file.tmp" &&
    mv "$port_file.tmp" "$port_file" || note "could not remember the port"
fi

# The shell closes the engine's input when it quits: that is the engine's signal to end.
cat >/dev/null
kill "$server" 2>/dev/null
exit 0
