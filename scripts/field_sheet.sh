#!/usr/bin/env bash
# Screenshots of the play field as the game draws it on a 540 x 960 window, one per sprite set,
# with falling balls numbered 1 to 24 (odd numbers coloured and even ones grey, then the other way
# round), laid out on two sheets; then the same sheets as seen with deuteranopia, with protanopia and
# in grey (scripts/colour_vision.sh), on which coloured and grey balls must still be told apart.
# Usage: scripts/field_sheet.sh [OUT_DIR]   (default build/field_sheets; the game is BUILD_DIR/gobble,
# BUILD_DIR defaulting to build)
# Writes OUT_DIR/field_odd_coloured.png and OUT_DIR/field_odd_grey.png, each with its three simulations.
# Needs: a built game, ImageMagick (montage, convert).
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/field_sheets}
game=${BUILD_DIR:-build}/gobble
if [[ ! -x $game ]]; then
  echo "field_sheet: no game at $game (make build first)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# One script: sprite set SET, odd numbers coloured (ODD=colorball) or grey (ODD=greyball).
field_script() {
  local set=$1 odd=$2 png=$3 even
  even=$([[ $odd == colorball ]] && echo greyball || echo colorball)
  # The spawner's start moves on to the next set, so ask for the one before.
  echo "set GameManager.tutorialDone true"
  echo "set GameManager.spriteIndex $(((set + 6) % 7))"
  echo "scene PlayScene"
  echo "frames 2"
  # Rows of balls by size, in world units (the field is 5.6 wide, 10 high; the score bar covers the
  # top 0.9 and the main ball waits at (0, -2.9)).
  awk -v odd="$odd" -v even="$even" 'BEGIN {
    split("1 2 3 4 5 6 7|8 9 10 11 12|13 14 15 16|17 18 19 20|21 22 23|24", rows, "|")
    split("3.45 2.45 1.25 -0.15 -1.8 -3.65", ys, " ")
    split("0.78 1.05 1.3 1.38 1.85 0", steps, " ")
    for (r = 1; r <= 6; ++r) {
      n = split(rows[r], nums, " ")
      x = (r == 6) ? -1.6 : -steps[r] * (n - 1) / 2
      for (i = 1; i <= n; ++i) {
        printf "put %s %d %.2f %.2f\n", (nums[i] % 2 ? odd : even), nums[i], x, ys[r]
        x += steps[r]
      }
    }
  }'
  echo "frames 2"
  echo "screenshot $png"
  echo "quit"
}

for odd in colorball greyball; do
  shots=()
  for set in 0 1 2 3 4 5 6; do
    png="$work/set${set}_$odd.png"
    field_script "$set" "$odd" "$png" >"$work/set${set}_$odd.txt"
    SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
      "$game" --data-dir "$work/data" --script "$work/set${set}_$odd.txt" >/dev/null
    shots+=("$png")
  done
  name=$([[ $odd == colorball ]] && echo field_odd_coloured || echo field_odd_grey)
  montage "${shots[@]}" -tile 7x -geometry 540x960+4+4 -background black "$out/$name.png"
  echo "field sheet: $out/$name.png"
  scripts/colour_vision.sh "$out/$name.png"
done
