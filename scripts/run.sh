#!/usr/bin/env bash
# Starts the game: in a window when there is a display, otherwise a short self-playing run
# that leaves a screenshot behind, so a machine without a screen still shows something.
# Extra arguments go to the game unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
game="$build_dir/gobble"
if [[ ! -x "$game" ]]; then
  echo "run: $game is not built; run 'make build' first" >&2
  exit 1
fi

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$game" "$@"
fi

shot="$build_dir/demo.png"
# A machine without a display seldom has a sound card either; spare the demo the sound
# libraries' complaints about it.
if [[ ! -e /dev/snd && -z "${SDL_AUDIODRIVER:-}" ]]; then export SDL_AUDIODRIVER=dummy; fi
echo "run: no display found (DISPLAY and WAYLAND_DISPLAY are unset); playing 300 frames by itself"
"$game" --autoplay --frames 300 --screenshot "$shot" "$@"
echo "run: screenshot of the last frame: $shot"
echo "run: for a window, run '$game' (or 'make run') in a desktop session"
