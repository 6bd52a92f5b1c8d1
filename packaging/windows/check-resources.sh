#!/usr/bin/env bash
# Reads a built program's Windows resources back (wrestool, from icoutils):
# the icon group Qt gives its windows, the version information's strings and
# the application manifest's settings.
#   check-resources.sh <exe> <product name> <version> <company>
set -euo pipefail
exe="$1" product="$2" version="$3" company="$4"
fail() { echo "check-resources: $*" >&2; exit 1; }
list="$(wrestool -l "$exe")" || fail "no resources in $exe"
grep -q -- "--type=14 --name='IDI_ICON1'" <<<"$list" || fail "no icon group IDI_ICON1: $list"
icons="$(grep -c -- '--type=3 ' <<<"$list" || true)"
[ "$icons" -ge 4 ] || fail "only $icons icon images"
# The icon group is a directory of the icon images; the 256-pixel one is in it.
wrestool -x -t 14 -n IDI_ICON1 "$exe" >/tmp/check-resources-$$.ico
trap 'rm -f /tmp/check-resources-$$.ico' EXIT
[ "$(od -An -tu2 -j4 -N2 /tmp/check-resources-$$.ico | tr -d ' ')" = "$icons" ] || fail "the icon group does not list every image"

# Version information: UTF-16 strings, each name (after its block's header
# words, the last of them 1 for text) followed by its value.
info="$(wrestool -x --raw -t 16 "$exe" | iconv -c -f UTF-16LE -t UTF-8 | tr '\0' '\n' | grep -v '^$')"
value() { grep -m1 -A1 $'\x01'"$1\$" <<<"$info" | sed -n 2p; }
nums="$(tr '.' '\n' <<<"$version.0.0.0" | head -n4 | paste -sd.)"
for want in "ProductName=$product" "ProductVersion=$version" "FileVersion=$nums" \
            "CompanyName=$company" "OriginalFilename=$(basename "$exe")"; do
  got="$(value "${want%%=*}")"
  [ "$got" = "${want#*=}" ] || fail "${want%%=*} is '$got', not '${want#*=}'"
done
for key in FileDescription LegalCopyright; do
  [ -n "$(value "$key")" ] || fail "$key is empty"
done

manifest="$(wrestool -x --raw -t 24 -n 1 "$exe")" || fail "no application manifest"
for want in '<longPathAware[^>]*>true<' '<activeCodePage[^>]*>UTF-8<' '<dpiAwareness[^>]*>PerMonitorV2<' \
            'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
            'requestedExecutionLevel level="asInvoker"'; do
  grep -q -- "$want" <<<"$manifest" || fail "the manifest lacks $want"
done
echo "check-resources: $(basename "$exe"): icon group of $icons images, version $nums, manifest as meant"
