#!/usr/bin/env bash
# Kills the game with SIGKILL at random moments while it saves, again and again on one data
# directory, and checks after every kill that
#   - the store opens and passes SQLite's integrity check,
#   - no file was put aside and the next launch starts (status 0) with the stored values,
#   - every key holds the last save that completed or the one in flight, all ten from one save.
# Each save i writes i into the four number keys and i % 2 into the six flags, so a store that
# mixes two saves, or goes back behind a completed one, shows at once.
#
# Usage: scripts/crash-safety.sh [--runs N] [--binary PATH] [--max-delay-ms MS] [--keep]
#   --runs N          kills (default 1000)
#   --binary PATH     the game (default $BUILD_DIR/gobble, BUILD_DIR defaulting to build)
#   --max-delay-ms MS each kill comes at a uniformly random moment up to MS after the start (400)
#   --keep            keep the work directory (its path is printed)
# Needs the sqlite3 command (Debian package sqlite3). Status 0 when every run passed.
set -euo pipefail

runs=1000
binary="${BUILD_DIR:-build}/gobble"
max_delay_ms=400
keep=0
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --binary) binary="$2"; shift 2 ;;
    --max-delay-ms) max_delay_ms="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "crash-safety: unknown option '$1'" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[0-9]+$ && "$max_delay_ms" =~ ^[0-9]+$ ]] || { echo "crash-safety: --runs and --max-delay-ms take whole numbers" >&2; exit 2; }
[[ -x "$binary" ]] || { echo "crash-safety: no game at '$binary' (build it first, or pass --binary)" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "crash-safety: needs the sqlite3 command (apt-get install sqlite3)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/gobble-crash-XXXXXX")
data="$work/data"
mkdir -p "$data"
if ((keep)); then echo "crash-safety: work directory $work"; else trap 'rm -rf "$work"' EXIT; fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

readonly saves_per_run=2000  # more than a run can finish before its kill
readonly numbers=(timesGamePlayed maxScoreAchieved maxScoreAchieved_5min reviewPromptedOn)
readonly flags=(soundEnabled hapticEnabled musicEnabled rainbowFirstTime killerFirstTime jellyFirstTime)

# The script of run r: saves r*100000+1, r*100000+2, ...; after each, a line naming it as done.
write_script() {
  local base=$1 file=$2
  awk -v base="$base" -v n="$saves_per_run" 'BEGIN {
    split("timesGamePlayed maxScoreAchieved maxScoreAchieved_5min reviewPromptedOn", num, " ");
    split("soundEnabled hapticEnabled musicEnabled rainbowFirstTime killerFirstTime jellyFirstTime", flg, " ");
    for (k = 1; k <= n; ++k) {
      i = base + k;
      for (j = 1; j <= 4; ++j) printf "set GameManager.%s %d\n", num[j], i;
      for (j = 1; j <= 6; ++j) printf "set GameManager.%s %d\n", flg[j], i % 2;
      printf "call GameManager.Save\ninspect saved-%d\n", i;
    }
  }' > "$file"
}

corrupt=0 mixed=0 lost=0 failed=0 killed=0 completed=0
prev=""  # the save the store held after the previous run ("" before any)
for ((r = 1; r <= runs; ++r)); do
  base=$((r * 100000))
  script="$work/script"
  write_script "$base" "$script"
  out="$work/out" err="$work/err"
  "$binary" --headless --data-dir "$data" --script "$script" > "$out" 2> "$err" &
  pid=$!
  delay_ms=$(( (RANDOM * 32768 + RANDOM) % (max_delay_ms + 1) ))
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  if kill -KILL "$pid" 2>/dev/null; then killed=$((killed + 1)); fi
  wait "$pid" 2>/dev/null || true

  last=$(grep -o '"saved-[0-9]*"' "$out" | tail -n 1 | tr -dc '0-9' || true)
  if [[ -n "$last" ]]; then completed=$((completed + last - base)); fi
  problem=""

  store="$data/store.db"
  check=$(sqlite3 "$store" "PRAGMA integrity_check;" 2>&1 || true)
  if [[ ! -e "$store" && -z "$last" && -z "$prev" ]]; then
    check="ok"  # killed before the very first launch made its store
  fi
  if [[ "$check" != "ok" ]]; then
    corrupt=$((corrupt + 1)); problem="integrity_check: $check"
  else
    declare -A row=()
    while IFS='|' read -r k v; do [[ -n "$k" ]] && row["$k"]="$v"; done < <(sqlite3 "$store" "SELECT key, value FROM kv;" 2>/dev/null || true)
    held="${row[maxScoreAchieved]:-}"
    if ((${#row[@]} == 0)); then
      held=""
    else
      for k in "${numbers[@]}"; do [[ "${row[$k]:-x}" == "$held" ]] || problem="mixed: $k=${row[$k]:-absent}, maxScoreAchieved=$held"; done
      for k in "${flags[@]}"; do [[ "${row[$k]:-x}" == "$((held % 2))" ]] || problem="mixed: $k=${row[$k]:-absent}, maxScoreAchieved=$held"; done
      ((${#row[@]} == 10)) || problem="mixed: ${#row[@]} keys"
      [[ -n "$problem" ]] && mixed=$((mixed + 1))
    fi
    if [[ -z "$problem" ]]; then
      # What may be there: the last completed save or the next; with none completed, what the
      # previous run left or this run's first save.
      if [[ -n "$last" ]]; then ok="$last $((last + 1))"; else ok="$prev $((base + 1))"; fi
      if [[ " $ok " != *" $held "* ]]; then lost=$((lost + 1)); problem="lost: holds '${held}', expected one of: $ok"; fi
    fi
    unset row
  fi
  if [[ -z "$problem" ]]; then
    aside=$(find "$data" -name 'store.db.corrupt-*' | head -n 1)
    next=$(printf 'frames 2\nstate\n' | "$binary" --headless --data-dir "$data" --script - 2>&1) || problem="the next launch failed: $next"
    if [[ -z "$problem" && -n "$aside" ]]; then problem="a file was put aside: $aside"; fi
    if [[ -z "$problem" && -n "$held" && "$next" != *"\"maxScoreAchieved\":$held,"* ]]; then
      problem="the next launch did not start with the stored $held"
    fi
    [[ -n "$problem" ]] && failed=$((failed + 1))
  fi
  if [[ -n "$problem" ]]; then
    echo "crash-safety: run $r (killed after ${delay_ms} ms, last completed save ${last:-none}): $problem" >&2
    cp -r "$data" "$work/failed-run-$r"
    keep=1
    trap - EXIT
  fi
  prev="$held"
done

echo "crash-safety: $runs runs, $killed killed mid-run, $completed saves completed;" \
  "corrupt $corrupt, mixed $mixed, lost $lost, failed next launches $failed"
if ((corrupt + mixed + lost + failed > 0)); then
  echo "crash-safety: the stores of the failed runs are kept in $work" >&2
  exit 1
fi
