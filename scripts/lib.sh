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
