# Shared by the scripts: install what is missing, configure and build.
# Sourced, not run.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

mf_install() {
  bash "$ROOT/scripts/install-deps" "$@"
}

mf_configure() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  # Configured again whenever the options differ from the last configure's,
  # so that a changed option never leaves a build folder with the old ones.
  local args=(-DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DMF_WARNINGS_AS_ERRORS="$werror" "$@")
  local stamp="$BUILD_DIR/.mf-configure-args"
  if [ ! -f "$BUILD_DIR/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${args[*]}" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja "${args[@]}" >/dev/null
    printf '%s' "${args[*]}" >"$stamp"
  fi
}

mf_build() {
  cmake --build "$BUILD_DIR" --parallel "$JOBS" "$@"
}

# ---- the Windows build (MinGW-w64 cross build, run under Wine) -------------
# The Qt/ICU prefix for Windows lives outside the clone, in a cache folder:
# unpacked from the packed prefix beside the repository (../shared/toolchains)
# or, when there is none, built from Debian's sources with its build.sh.
WIN_TOOLCHAINS="${MF_WIN_TOOLCHAINS:-$ROOT/../shared/toolchains}"
WIN_CACHE="${MF_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mirufona-win64}"
WIN_PREFIX="$WIN_CACHE/mf-win64"

mf_win_prefix() {
  local packed stamp
  packed="$(ls "$WIN_TOOLCHAINS"/mf-win64-*.tar.zst 2>/dev/null | tail -n1 || true)"
  mkdir -p "$WIN_CACHE"
  if [ -n "$packed" ]; then
    # Unpacked again whenever the packed prefix is another one.
    stamp="$(basename "$packed") $(stat -c %s "$packed")"
    if [ ! -f "$WIN_PREFIX/toolchain.cmake" ] || [ "$(cat "$WIN_CACHE/unpacked-from" 2>/dev/null)" != "$stamp" ]; then
      echo "windows: unpacking $(basename "$packed") into $WIN_CACHE" >&2
      rm -rf "$WIN_PREFIX"
      tar -C "$WIN_CACHE" -xf "$packed"
      echo "$stamp" >"$WIN_CACHE/unpacked-from"
    fi
  elif [ ! -f "$WIN_PREFIX/toolchain.cmake" ]; then
    [ -f "$WIN_TOOLCHAINS/build.sh" ] ||
      { echo "windows: neither a packed prefix nor build.sh in $WIN_TOOLCHAINS" >&2; return 1; }
    echo "windows: no packed prefix; building Qt and ICU for Windows (about an hour)" >&2
    PREFIX="$WIN_PREFIX" WORK="$WIN_CACHE/work" JOBS="$JOBS" \
      bash "$WIN_TOOLCHAINS/build.sh" deps sources prefix icu-host icu-cross qt
  fi
}

# Configures the cross build (Release, tests on) once; the prefix's toolchain
# file runs every Windows program through its wine-run.sh.
mf_win_configure() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$WIN_PREFIX/toolchain.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DMF_BUILD_TESTS=ON -DMF_BUILD_BENCH=OFF \
      -DMF_WARNINGS_AS_ERRORS="$werror" "$@" >/dev/null
  fi
}

# Wine for the build folder: its own prefix there, quiet, no Mono or Gecko
# installers; made on first use. The session's own processes (services,
# the desktop) start here, apart: started by the first test they would
# inherit its output and keep CTest waiting for it until Wine ends. The
# server stays until `wineserver -k`.
mf_wine_env() {
  export WINEPREFIX="$BUILD_DIR/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "windows: making the Wine prefix $WINEPREFIX" >&2
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
  fi
  wineserver -p 2>/dev/null || true # already running: it stays as it is
  wineboot </dev/null >/dev/null 2>&1 || true
}
