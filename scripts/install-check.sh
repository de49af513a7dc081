#!/usr/bin/env bash
# Installs the build into a scratch prefix, moves the prefix elsewhere, and checks that the installed
# game runs from there on the assets installed with it, and that its desktop entry and AppStream
# metainfo validate. Run by ctest (install.InstalledGameRuns).
# Usage: scripts/install-check.sh BUILD_DIR SOURCE_DIR
# Exits 0 when all passed, 1 on a failure, 77 (ctest's skip) when everything but the validation
# passed and desktop-file-validate or appstreamcli is missing (scripts/setup.sh installs both).
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
app_id=org.gobble.Gobble
work=$(mktemp -d "${TMPDIR:-/tmp}/gobble-install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install-check: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

for f in bin/gobble "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
  "share/icons/hicolor/scalable/apps/$app_id.svg"; do
  [[ -s "$work/prefix/$f" ]] || fail "not installed: $f"
done
[[ -x "$work/prefix/bin/gobble" ]] || fail "bin/gobble is not executable"
# The window's half (SDL and all under it) and the leaderboard server's client (HTTP, TLS) are
# modules the binary opens from LIBDIR/gobble.
for module in gobble-media.so gobble-net.so; do
  found=("$work"/prefix/lib*/gobble/"$module")
  [[ -s "${found[0]}" ]] || fail "not installed: LIBDIR/gobble/$module"
done
# Beside them, the glyph numbers the build measured, for a first start to lay its labels out with.
for seed in glyph-metrics-regular.txt glyph-metrics-bold.txt; do
  found=("$work"/prefix/lib*/gobble/"$seed")
  [[ -s "${found[0]}" ]] || fail "not installed: LIBDIR/gobble/$seed"
done
if readelf -d "$work/prefix/bin/gobble" | grep -q 'Shared library: \[libSDL2'; then
  fail "bin/gobble links SDL itself; only the media module may"
fi
diff -r "$source_dir/assets" "$work/prefix/share/gobble/assets" >/dev/null ||
  fail "share/gobble/assets differs from the source tree's assets/"

# Moved after the install: the game must find its assets relative to where its binary is, not at a
# path recorded at build or install time. Started from an empty directory (no assets/ to stumble
# on) with GOBBLE_ASSETS unset.
mv "$work/prefix" "$work/moved"
game=$work/moved/bin/gobble
mkdir "$work/cwd"
cd "$work/cwd"
run() { env -u GOBBLE_ASSETS "$game" --headless --autoplay --frames 120 --data-dir "$work/data"; }

status=0
run >"$work/run.out" 2>"$work/run.err" || status=$?
if [[ $status != 0 ]]; then
  cat "$work/run.err" >&2
  fail "the installed game exited $status"
fi

# The very first headless start (an empty data directory) reads the installed glyph numbers, moved
# with the rest, and maps no SDL.
mkdir "$work/ld"
status=0
(printf 'frames 1\nstate\n' | env -u GOBBLE_ASSETS LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld/ld" "$game" --headless \
  --data-dir "$work/first" --script -) >"$work/first.out" 2>"$work/first.err" || status=$?
[[ $status == 0 ]] || fail "the installed game's first headless start exited $status: $(cat "$work/first.err")"
cat "$work"/ld/ld* | grep -q libsqlite3 || fail "the loader wrote no list of what it mapped"
if cat "$work"/ld/ld* | grep -qE 'libSDL2|gobble-media'; then
  fail "the installed game's first headless start mapped SDL: the installed glyph numbers were not used"
fi

# The window, offscreen: the binary must find the installed module from where it was moved to.
status=0
(env -u GOBBLE_ASSETS SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --frames 2 --data-dir "$work/data") \
  >"$work/window.out" 2>"$work/window.err" || status=$?
if [[ $status != 0 ]]; then
  cat "$work/window.err" >&2
  fail "the installed game's window exited $status"
fi

# Proof that it read the installed assets and not the source tree's (which is still there and
# complete): with one installed picture gone, the start-up check must name the installed path.
picture=$(find "$work/moved/share/gobble/assets/images" -name 'ball_color_0.*' | head -n 1)
[[ -n "$picture" ]] || fail "no installed ball_color_0 picture"
mv "$picture" "$work/held"
status=0
run >"$work/missing.out" 2>"$work/missing.err" || status=$?
mv "$work/held" "$picture"
[[ $status == 2 ]] || fail "with an installed picture missing the game exited $status, not 2: $(cat "$work/missing.err")"
grep -qF "'$picture' is missing" "$work/missing.err" ||
  fail "the start-up check did not name the installed picture: $(cat "$work/missing.err")"

# The pieces of the desktop integration must name one another.
desktop=$work/moved/share/applications/$app_id.desktop
metainfo=$work/moved/share/metainfo/$app_id.metainfo.xml
grep -qx "Icon=$app_id" "$desktop" || fail "$app_id.desktop does not name the icon $app_id"
grep -qx "Exec=gobble" "$desktop" || fail "$app_id.desktop does not start gobble"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $app_id.desktop"
version=$("$game" --version | sed -n 's/^gobble //p')
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | sed 's/.*"\(.*\)"/\1/')
[[ "$newest" == "$version" ]] ||
  fail "the metainfo's newest release is '$newest' but the game is version '$version'; add a <release>"

missing_tools=()
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejected $app_id.desktop"
else
  missing_tools+=(desktop-file-validate)
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejected $app_id.metainfo.xml"
else
  missing_tools+=(appstreamcli)
fi
if ((${#missing_tools[@]})); then
  echo "install-check: installed game runs; SKIPPED validation, missing ${missing_tools[*]} (scripts/setup.sh installs them)"
  exit 77
fi
echo "install-check: installed, moved, ran on its own assets; desktop entry and metainfo valid"
