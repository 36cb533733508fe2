# Debian packages the build and every test layer need, and a function that installs the missing ones.
# Sourced by scripts/run-demo and scripts/test.

VARNEX_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev libsodium-dev
  libarchive-dev libisal-dev nlohmann-json3-dev libicu-dev libbrotli-dev libdbus-1-dev libgtest-dev
  xvfb xdotool weston pulseaudio dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core
  python3-gi gir1.2-atspi-2.0 gir1.2-gtk-3.0 gir1.2-gcr-3
  minisign openssl nodejs clang libclang-rt-14-dev pigz libarchive-tools curl
  librsvg2-bin desktop-file-utils appstream node-typescript dpkg-dev weston
  hunspell-en-us
  gstreamer1.0-libav fonts-noto-color-emoji fonts-noto-cjk
  bubblewrap xdg-dbus-proxy
  lintian
  inotify-tools
  socat
  clang-format
  clang-tidy
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local missing=() p
  for p in "${VARNEX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # A Node.js from elsewhere on the PATH serves as well as Debian's.
  if command -v node >/dev/null 2>&1; then
    local kept=(); for p in "${missing[@]}"; do [ "$p" = nodejs ] || kept+=("$p"); done; missing=("${kept[@]}")
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [ -n "${VARNEX_QUIET_LOG:-}" ]; then
    { as_root apt-get update -qq &&
      as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"; } >>"$VARNEX_QUIET_LOG" 2>&1 ||
      { echo "Installing failed; see $VARNEX_QUIET_LOG" >&2; return 1; }
    return 0
  fi
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs_for_build() {
  local n; n=$(nproc 2>/dev/null || echo 2)
  echo "$n"
}

# build_quietly DIR TARGET...: configures DIR if needed and builds only those targets, with the
# compiler's output in DIR/build.log, shown (its end) only when the build fails.
build_quietly() {
  local dir=$1; shift
  local targets=() t; for t in "$@"; do targets+=(--target "$t"); done
  mkdir -p "$dir"
  if ! { cmake -S . -B "$dir" -G Ninja && cmake --build "$dir" -j "$(jobs_for_build)" "${targets[@]}"; } \
      >"$dir/build.log" 2>&1; then
    tail -n 40 "$dir/build.log" >&2
    echo "The build failed; the whole output is in $dir/build.log" >&2
    return 1
  fi
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs_for_build)"
}
