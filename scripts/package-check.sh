#!/usr/bin/env bash
# Checks the Debian package that `make package` built: it lists its files (dpkg-deb -c), holds the
# game, its assets and its desktop files under /usr, and depends on the package of every library
# the packaged binary needs (as this system's dpkg says it owns them).
# Usage: scripts/package-check.sh BUILD_DIR
set -euo pipefail

build=$1
app_id=org.gobble.Gobble
shopt -s nullglob
debs=("$build"/gobble_*.deb)
((${#debs[@]} == 1)) || { echo "package-check: expected one gobble_*.deb in $build, found ${#debs[@]}" >&2; exit 1; }
deb=${debs[0]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package-check: $deb: $*" >&2
  exit 1
}

echo "== $deb"
dpkg-deb -f "$deb" Package Version Architecture Section Maintainer Depends
dpkg-deb -c "$deb" >"$work/contents"
awk '$NF !~ /\/$/ && n++ < 20 {print "  " $NF}' "$work/contents"
echo "  ... $(awk '$NF !~ /\/$/' "$work/contents" | wc -l) files in all"

for f in ./usr/bin/gobble ./usr/share/gobble/assets/strings/GTStringTable.json \
  "./usr/share/applications/$app_id.desktop" "./usr/share/metainfo/$app_id.metainfo.xml" \
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
  awk '{print $NF}' "$work/contents" | grep -qxF "$f" || fail "does not hold $f"
done
[[ "$(dpkg-deb -f "$deb" Section)" == games ]] || fail "section is not games"

dpkg-deb -x "$deb" "$work/root"
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for seed in glyph-metrics-regular.txt glyph-metrics-bold.txt; do
  found=("$work"/root/usr/lib*/gobble/"$seed")
  ((${#found[@]} == 1)) && [[ -s "${found[0]}" ]] || fail "does not hold /usr/LIBDIR/gobble/$seed"
done
# The binary and the modules it opens: the window's (SDL and the rest under it), the server's (TLS).
modules=("$work"/root/usr/lib*/gobble/gobble-media.so "$work"/root/usr/lib*/gobble/gobble-net.so)
((${#modules[@]} == 2)) || fail "does not hold /usr/LIBDIR/gobble/gobble-media.so and gobble-net.so"
for elf in "$work/root/usr/bin/gobble" "${modules[@]}"; do
  for lib in $(readelf -d "$elf" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    path=$(ldd "$elf" | awk -v l="$lib" '$1 == l {print $3}')
    [[ -n "$path" ]] || fail "$lib is not found on this system"
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null || true)
    owner=${owner%%:*}
    [[ -n "$owner" ]] || fail "no package owns $path ($lib)"
    grep -qxF "$owner" <<<"$depends" || fail "$(basename "$elf") needs $lib from $owner, which Depends does not name"
  done
done
# The unpacked tree is an installed game under another root: it must start on its own assets.
(cd "$work" && env -u GOBBLE_ASSETS SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$work/root/usr/bin/gobble" --headless --autoplay --frames 60 --data-dir "$work/data" >/dev/null) ||
  fail "the packaged game, unpacked, did not run"
echo "package-check: contents and dependencies are complete; the unpacked game runs"
