#!/usr/bin/env bash
# Load on gobble-server over loopback with wrk, 64 connections, on each backend: score reports
# (random scores, then every report a new best) and window reads. redis-benchmark's ZADD against
# the same redis-server, in the same run and with the same 64 connections, is the floor the
# reports are measured against. Each case runs BENCH_SECONDS (default 10), after a 3 s warm-up of
# each server.
#
#   BUILD_DIR=build bash bench/server.sh
#
# The report rate limit is raised for the run (--rate/--burst): the bucket is still taken on
# every report, but a few thousand players could not otherwise send this many.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
server=$build/gobble-server
seconds=${BENCH_SECONDS:-10}
connections=64
threads=4
for tool in wrk redis-server redis-benchmark redis-cli curl; do
  command -v "$tool" >/dev/null || { echo "bench/server.sh: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
[[ -x $server ]] || { echo "bench/server.sh: no $server; build it first (make build)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/lib/loopback.sh
source scripts/lib/loopback.sh

wait_for() {  # url
  for _ in $(seq 1 100); do
    curl -fsS --max-time 1 "$1" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "bench/server.sh: $1 did not answer" >&2
  return 1
}

# Requests/sec, p99 in ms and non-2xx responses from wrk's report.
wrk_figures() {
  awk '
    function ms(v) {
      if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v
    }
    /^ +99%/ { p99 = ms($2) }
    /^Requests\/sec:/ { rps = $2 }
    /Non-2xx or 3xx responses:/ { bad = $5 }
    /Socket errors:/ { err = $0 }
    END { printf "%.0f %.2f %d\n", rps, p99, bad + 0 }' "$1"
}

rows=()
row() { rows+=("$(printf '| %-8s | %-30s | %9s | %8s | %8s | %s |' "$@")"); }

# --- Redis, and the floor
redis_port=$(free_port)
mkdir -p "$work/redis"
redis-server server/redis.conf --port "$redis_port" --dir "$work/redis" --logfile "$work/redis.log" &
pids+=($!)
for _ in $(seq 1 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.05; done

echo "== redis-benchmark ZADD, $connections connections (appendfsync always)"
zadd_n=$((seconds * 40000))
timeout $((seconds * 6)) redis-benchmark -h 127.0.0.1 -p "$redis_port" -c "$connections" -n "$zadd_n" -t zadd \
  -r 100000 --csv > "$work/zadd.csv"
read -r zadd_rps zadd_p99 < <(awk -F'","' '/^"ZADD/ { gsub(/"/, "", $0); split($0, f, ","); print f[2], f[7] }' "$work/zadd.csv")
row "redis" "ZADD (redis-benchmark, floor)" "$(printf '%.0f' "$zadd_rps")" "$zadd_p99" "0" "1.00"

run_case() {  # backend label script args...
  local backend=$1 label=$2 script=$3
  shift 3
  echo "== $backend: $label"
  timeout $((seconds + 20)) wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 5s --latency \
    -s "$script" "http://127.0.0.1:$port" -- "$@" > "$work/wrk.txt" 2>&1
  grep -E "Requests/sec|99%|Non-2xx|Socket errors" "$work/wrk.txt" | sed 's/^/   /'
  read -r rps p99 bad < <(wrk_figures "$work/wrk.txt")
  local ratio="-"
  [[ $label == reports* ]] && ratio=$(awk -v a="$rps" -v b="$zadd_rps" 'BEGIN { printf "%.2f", a / b }')
  row "$backend" "$label" "$rps" "$p99" "$bad" "$ratio"
}

for backend in sqlite redis; do
  port=$(free_port)
  if [[ $backend == sqlite ]]; then storage=(--db "$work/bench.db"); else storage=(--redis "127.0.0.1:$redis_port"); fi
  "$server" "${storage[@]}" --port "$port" --threads "$connections" --rate 1000000 --burst 1000000 \
    2> "$work/server-$backend.log" &
  server_pid=$!
  pids+=($server_pid)
  wait_for "http://127.0.0.1:$port/healthz"

  echo "== $backend: signing in players"
  BENCH_TOKENS="$work/tokens" timeout 30 wrk -t"$threads" -c"$connections" -d2s -s bench/server-signin.lua \
    "http://127.0.0.1:$port" -- 1000 > "$work/signin.txt" 2>&1
  echo "   $(wc -l < "$work/tokens") players"
  # Unrecorded: every player's first entries, connection pools, caches and the first rewrites of
  # Redis's append-only file happen here rather than in the first measured case.
  echo "== $backend: warming up for 3s"
  timeout 30 wrk -t"$threads" -c"$connections" -d3s -s bench/server-report.lua "http://127.0.0.1:$port" -- \
    "$work/tokens" random "$threads" > /dev/null 2>&1

  run_case "$backend" "reports, random scores" bench/server-report.lua "$work/tokens" random "$threads"
  run_case "$backend" "reports, every one a new best" bench/server-report.lua "$work/tokens" rising "$threads"
  run_case "$backend" "window reads (10 entries + me)" bench/server-read.lua "$work/tokens"

  kill -TERM "$server_pid"
  wait "$server_pid" || { echo "bench/server.sh: the $backend server did not stop cleanly" >&2; exit 1; }
done

echo
echo "loopback, $connections connections, ${seconds}s per case, $(nproc) CPUs"
echo "| backend  | case                           | requests/s | p99 (ms) | non-2xx  | x ZADD |"
echo "|----------|--------------------------------|-----------:|---------:|---------:|-------:|"
printf '%s\n' "${rows[@]}"
