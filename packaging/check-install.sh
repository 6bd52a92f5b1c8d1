#!/usr/bin/env bash
# Checks an installed tree on Linux: the layout, the desktop entry and the
# AppStream data with Debian's validators, the icons, and where the launcher
# sends the program's data.
#
#   check-install.sh --install <build-dir> ...   install the build into a temporary prefix first
#   check-install.sh --prefix <prefix> ...       check what is installed there (e.g. /usr from the package)
#   further options: --app-id ID --name NAME --appdir DIR --exe EXE
#
# Exits 77 (skipped) when a validator is missing, 1 on the first failure.
set -euo pipefail
SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

MODE="" ARG="" APP_ID="" NAME="" APPDIR="" EXE=""
while [ $# -gt 0 ]; do
  case "$1" in
    --install|--prefix) MODE="$1"; ARG="$2"; shift 2 ;;
    --app-id) APP_ID="$2"; shift 2 ;;
    --name) NAME="$2"; shift 2 ;;
    --appdir) APPDIR="$2"; shift 2 ;;
    --exe) EXE="$2"; shift 2 ;;
    *) echo "check-install: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$MODE" ] && [ -n "$APP_ID" ] && [ -n "$NAME" ] && [ -n "$APPDIR" ] && [ -n "$EXE" ] || {
  echo "check-install: --install|--prefix, --app-id, --name, --appdir and --exe are needed" >&2
  exit 2
}

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-install: $tool is missing (Debian packages desktop-file-utils and appstream;" \
         "scripts/install-deps installs them)" >&2
    exit 77
  fi
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "check-install: FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }

if [ "$MODE" = "--install" ]; then
  PREFIX="$WORK/prefix"
  cmake --install "$ARG" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log" >&2; fail "cmake --install"; }
else
  PREFIX="$ARG"
fi
LAUNCHER="$PREFIX/bin/$NAME"
case "$APPDIR" in /*) APPDIR_FULL="$APPDIR" ;; *) APPDIR_FULL="$PREFIX/$APPDIR" ;; esac
PROGRAM="$APPDIR_FULL/$EXE"

# ---- layout -----------------------------------------------------------------
[ -x "$LAUNCHER" ] || fail "no launcher at $LAUNCHER"
[ -x "$PROGRAM" ] || fail "no program at $PROGRAM"
cmp -s "$APPDIR_FULL/THIRD-PARTY.txt" "$SRC/THIRD-PARTY.txt" || fail "THIRD-PARTY.txt beside the program differs or is missing"
expected_assets="$(cd "$SRC/assets" && ls -1 -- *.png *.ico | sort)"
installed_assets="$(cd "$APPDIR_FULL/assets" && ls -1 | sort)"
[ "$expected_assets" = "$installed_assets" ] || fail "assets differ: $(echo $installed_assets)"
# What lies beside the program before it ever ran; it must stay so.
beside_before="$(ls -A1 "$APPDIR_FULL" | sort)"
[ "$beside_before" = "$(printf '%s\n' THIRD-PARTY.txt assets "$EXE" | sort)" ] ||
  fail "unexpected files beside the program: $(echo $beside_before)"
pass "layout: launcher, program, assets/ and THIRD-PARTY.txt"

# ---- desktop entry, AppStream data, icons -------------------------------------
DESKTOP="$PREFIX/share/applications/$APP_ID.desktop"
METAINFO="$PREFIX/share/metainfo/$APP_ID.metainfo.xml"
[ -f "$DESKTOP" ] || fail "no desktop entry at $DESKTOP"
desktop-file-validate "$DESKTOP" || fail "desktop-file-validate $DESKTOP"
grep -qx "Exec=$NAME" "$DESKTOP" || fail "the desktop entry does not start the launcher"
grep -qx "Icon=$APP_ID" "$DESKTOP" || fail "the desktop entry names another icon"
grep -q '^Name\[ja\]=' "$DESKTOP" || fail "the desktop entry has no Japanese name"
pass "desktop entry validates"
[ -f "$METAINFO" ] || fail "no AppStream data at $METAINFO"
appstreamcli validate --no-net "$METAINFO" >"$WORK/appstream.log" 2>&1 ||
  { cat "$WORK/appstream.log" >&2; fail "appstreamcli validate $METAINFO"; }
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$METAINFO" ||
  fail "the AppStream data does not point at the desktop entry"
pass "AppStream data validates"
# PNG width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3*256+$4, $7*256+$8 }'; }
for s in 16 22 24 32 48 64 128 256; do
  icon="$PREFIX/share/icons/hicolor/${s}x${s}/apps/$APP_ID.png"
  [ -f "$icon" ] || fail "no ${s}px icon"
  [ "$(png_size "$icon")" = "${s}x${s}" ] || fail "$icon is $(png_size "$icon")"
done
pass "icons in the hicolor sizes"

# ---- where the data goes ------------------------------------------------------
# data.json with n people, so that the self-check's count tells which folder
# the program read.
seed() {
  local dir="$1" n="$2" i people=""
  mkdir -p "$dir"
  for ((i = 1; i <= n; i++)); do
    people+="${people:+,}{\"id\": \"p$i\", \"fullName\": \"検査 $i\", \"platform\": \"YouTube\"}"
  done
  printf '{"schema": 1, "profiles": [%s]}\n' "$people" >"$dir/data.json"
}
H="$WORK/home"
# name | environment | folder read | people seeded there
cases=(
  "default|HOME=$H|$H/.local/share/$NAME|2"
  "XDG_DATA_HOME|HOME=$H XDG_DATA_HOME=$WORK/xdg|$WORK/xdg/$NAME|3"
  "relative XDG_DATA_HOME is ignored|HOME=$H XDG_DATA_HOME=rel/xdg|$H/.local/share/$NAME|2"
  "COLLAB_DATA_DIR kept|HOME=$H COLLAB_DATA_DIR=$WORK/own|$WORK/own|4"
  "COLLAB_APP_DIR kept|HOME=$H COLLAB_APP_DIR=$WORK/app|$WORK/app|5"
)
seed "$H/.local/share/$NAME" 2
seed "$WORK/xdg/$NAME" 3
seed "$WORK/own" 4
seed "$WORK/app" 5
for c in "${cases[@]}"; do
  IFS='|' read -r title envs folder n <<<"$c"
  # shellcheck disable=SC2086 # the environment is a list of words
  out="$(cd "$WORK" && env -i PATH=/usr/bin:/bin $envs "$LAUNCHER" --check 2>"$WORK/stderr.log")" ||
    { cat "$WORK/stderr.log" >&2; fail "$title: --check failed: $out"; }
  grep -q "データ $n 件" <<<"$out" || fail "$title: expected the $n people of $folder, got: $out"
  pass "launcher, $title: $folder"
done
[ ! -e "$WORK/rel" ] || fail "a relative XDG_DATA_HOME made a folder"

# A first start: the launcher makes the user's folder (private to the user)
# and the window takes its lock there.
H2="$WORK/fresh"
mkdir -p "$H2"
(cd "$WORK" && exec env -i PATH=/usr/bin:/bin HOME="$H2" QT_QPA_PLATFORM=offscreen "$LAUNCHER" >"$WORK/start.log" 2>&1) &
pid=$!
for _ in $(seq 100); do
  [ -e "$H2/.local/share/$NAME/.lock" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -e "$H2/.local/share/$NAME/.lock" ] || { cat "$WORK/start.log" >&2; fail "the window left no lock in $H2/.local/share/$NAME"; }
[ "$(stat -c %a "$H2/.local/share/$NAME")" = 700 ] || fail "the data folder is not private to the user"
pass "first start: data folder $H2/.local/share/$NAME, mode 700"

[ "$(ls -A1 "$APPDIR_FULL" | sort)" = "$beside_before" ] || fail "something was written beside the program: $(ls -A "$APPDIR_FULL")"
pass "nothing written beside the program"
