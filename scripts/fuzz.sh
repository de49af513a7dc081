#!/usr/bin/env bash
# Builds the game's libFuzzer targets (fuzz/CMakeLists.txt: clang, ASan and UBSan on) and runs each
# for a while: the script parser, the store loader and the string-table loader.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   fuzz each target for SECONDS (default 60)
#   scripts/fuzz.sh --build                 only build
#
# Seeds come from fuzz/<target>/corpus/ and fuzz/<target>/regressions/; what the fuzzer adds goes
# to $FUZZ_DIR/corpus-<target>/. An input that breaks a check is written to
# fuzz/<target>/regressions/, where the test FuzzInputs.KeptInputsPass replays it from then on:
# fix the fault and keep the file. Status 1 when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

dir="${FUZZ_DIR:-build-fuzz/game}"
jobs="${JOBS:-$(nproc)}"
seconds=60
build_only=0
case "${1:-}" in
  --build) build_only=1; shift ;;
  '') ;;
  *[!0-9]*) echo "usage: $0 [SECONDS | --build] [TARGET...]" >&2; exit 2 ;;
  *) seconds=$1; shift ;;
esac
targets=("$@")
((${#targets[@]})) || targets=(script_parser store_loader string_table replay_file)

if [[ ! -f "$dir/CMakeCache.txt" ]]; then
  cmake -S fuzz -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$dir" -j"$jobs"
((build_only)) && exit 0

declare -A max_len=([script_parser]=16384 [store_loader]=65536 [string_table]=65536 [replay_file]=65536)
found=0
for t in "${targets[@]}"; do
  [[ -x "$dir/fuzz_$t" ]] || { echo "fuzz: no target '$t'" >&2; exit 2; }
  mkdir -p "$dir/corpus-$t" "fuzz/$t/regressions"
  echo "fuzz: $t for ${seconds}s"
  if ! "$dir/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]:-16384}" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="fuzz/$t/regressions/" \
      "$dir/corpus-$t" "fuzz/$t/corpus" "fuzz/$t/regressions" > "$dir/$t.log" 2>&1; then
    found=1
    echo "fuzz: $t FOUND A FAULT; the input is in fuzz/$t/regressions/ (log: $dir/$t.log)" >&2
    grep -E "^(==[0-9]+==|SUMMARY|[a-z_]+: )" "$dir/$t.log" | head -n 5 >&2 || true
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/$t.log" | grep -o '[0-9]*$' || echo '?')
  cov=$(grep -o 'cov: [0-9]*' "$dir/$t.log" | tail -n 1 || true)
  echo "fuzz: $t: $runs runs, $cov, corpus $(find "$dir/corpus-$t" -type f | wc -l) new inputs"
done
exit "$found"
