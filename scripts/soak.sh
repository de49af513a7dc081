#!/usr/bin/env bash
# Soak: the window runner with the bot playing life after life for a given time, its resident
# memory (VmRSS) sampled as it goes. Prints one "seconds rss_kb" line per sample, then a summary:
# RSS after 1 minute, at the end, the peak, and the range and trend (least squares, MB per 10
# minutes) over the second half of the run.
#
#   scripts/soak.sh [--seconds N] [--interval S] [--driver xvfb|offscreen] [--out FILE] [-- game options]
#
# --driver xvfb (the default when Xvfb is installed) runs the game on a private X server, paced at
# 60 frames per second like a player's window; offscreen uses SDL's offscreen driver, where the
# runner steps 1/60 s per frame as fast as it can (many more minutes of play per minute).
# The game binary is $BUILD_DIR/gobble (default build/). Exit status 0, or 1 when it cannot run.
set -euo pipefail

seconds=600
interval=5
driver=""
out=""
build_dir="${BUILD_DIR:-build}"
extra=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --interval) interval="$2"; shift 2 ;;
    --driver) driver="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "soak: unknown option $1" >&2; exit 1 ;;
  esac
done

game="$build_dir/gobble"
[[ -x "$game" ]] || { echo "soak: $game is not built (make build)" >&2; exit 1; }
if [[ -z "$driver" ]]; then
  if command -v Xvfb >/dev/null; then driver=xvfb; else driver=offscreen; fi
fi

data="$(mktemp -d "${TMPDIR:-/tmp}/gobble-soak.XXXXXX")"
xvfb_pid=""
game_pid=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT

env_vars=(SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}")
case "$driver" in
  xvfb)
    command -v Xvfb >/dev/null || { echo "soak: Xvfb is not installed" >&2; exit 1; }
    display=""
    for n in $(seq 90 130); do
      if [[ ! -e "/tmp/.X$n-lock" && ! -e "/tmp/.X11-unix/X$n" ]]; then display=":$n"; break; fi
    done
    [[ -n "$display" ]] || { echo "soak: no free X display" >&2; exit 1; }
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -e "/tmp/.X11-unix/X${display#:}" ]] && break; sleep 0.1; done
    env_vars+=(DISPLAY="$display")
    ;;
  offscreen)
    env_vars+=(SDL_VIDEODRIVER=offscreen)
    unset DISPLAY WAYLAND_DISPLAY || true
    ;;
  *) echo "soak: --driver is xvfb or offscreen" >&2; exit 1 ;;
esac

env "${env_vars[@]}" "$game" --autoplay --data-dir "$data" "${extra[@]}" >/dev/null 2>&1 &
game_pid=$!

samples="$(mktemp "${TMPDIR:-/tmp}/gobble-soak-rss.XXXXXX")"
start=$(date +%s.%N)
echo "# soak: $driver, ${seconds}s, sampling every ${interval}s ($game --autoplay)"
while kill -0 "$game_pid" 2>/dev/null; do
  now=$(date +%s.%N)
  t=$(awk -v a="$start" -v b="$now" 'BEGIN { printf "%.0f", b - a }')
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$game_pid/status" 2>/dev/null || true)
  [[ -n "$rss" ]] && echo "$t $rss" | tee -a "$samples"
  (( t >= seconds )) && break
  sleep "$interval"
done
if ! kill -0 "$game_pid" 2>/dev/null; then
  wait "$game_pid" || true
  echo "soak: the game ended on its own before the time was up" >&2
fi
kill "$game_pid" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -9 "$game_pid" 2>/dev/null || true
game_pid=""

[[ -n "$out" ]] && cp "$samples" "$out"
awk '
  { t[NR] = $1; r[NR] = $2 }
  END {
    if (NR == 0) { print "soak: no samples"; exit 1 }
    one = r[1]; for (i = 1; i <= NR; i++) if (t[i] <= 60) one = r[i]
    peak = 0; for (i = 1; i <= NR; i++) if (r[i] > peak) peak = r[i]
    # Least-squares slope over the second half: RSS swings by megabytes as screens come and go, so
    # two single samples say little about a trend.
    n = 0; sx = sy = sxx = sxy = 0; lo = -1; hi = 0
    for (i = 1; i <= NR; i++) if (t[i] >= t[NR] / 2) {
      n++; sx += t[i]; sy += r[i]; sxx += t[i] * t[i]; sxy += t[i] * r[i]
      if (lo < 0 || r[i] < lo) lo = r[i]; if (r[i] > hi) hi = r[i]
    }
    slope = (n > 1 && n * sxx - sx * sx != 0) ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0
    printf "# RSS after 1 min: %.1f MB; at the end (%d s): %.1f MB; peak %.1f MB\n", one / 1024, t[NR], r[NR] / 1024, peak / 1024
    printf "# second half (%d s to %d s): %.1f to %.1f MB, trend %+.2f MB per 10 minutes\n", t[NR] / 2, t[NR], lo / 1024, hi / 1024, slope * 600 / 1024
  }' "$samples"
rm -f "$samples"
