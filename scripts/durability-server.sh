#!/usr/bin/env bash
# Acknowledged score reports survive kill -9, on both backends.
#
#   BUILD_DIR=build scripts/durability-server.sh [N]      (N players, default 200)
#
# For each backend: N players sign in and each sends one report, all acknowledged; then a second
# round of reports runs while the server (and, with Redis, redis-server too) is killed with
# SIGKILL halfway through. Both are started again on the same files, and every acknowledged
# report must be there: each player's best is at least the highest score acknowledged to them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
server=$build/gobble-server
n=${1:-200}
for tool in curl jq redis-server redis-cli; do
  command -v "$tool" >/dev/null || { echo "durability: $tool is missing" >&2; exit 1; }
done
[[ -x $server ]] || { echo "durability: no $server; build it first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/lib/loopback.sh
source scripts/lib/loopback.sh

wait_for() {  # command...
  for _ in $(seq 1 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "durability: gave up waiting for: $*" >&2
  return 1
}

start_redis() {
  redis-server server/redis.conf --port "$redis_port" --dir "$work/redis" --logfile "$work/redis.log" &
  redis_pid=$!
  pids+=("$redis_pid")
  wait_for redis-cli -p "$redis_port" ping
}

start_server() {
  "$server" "${storage[@]}" --port "$port" --threads 16 --rate 100 --burst 100 2>> "$work/server.log" &
  server_pid=$!
  pids+=("$server_pid")
  wait_for curl -fsS --max-time 1 "http://127.0.0.1:$port/healthz"
}

# Sends report SCORE for player I; appends "I SCORE" to FILE when it was acknowledged with 200.
report() {  # i score file
  local code
  code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 -X POST -H "Authorization: Bearer ${tokens[$1]}" \
    -H 'Content-Type: application/json' -d "{\"score\": $2}" "http://127.0.0.1:$port/v1/boards/endless/scores" || true)
  [[ $code == 200 ]] && echo "$1 $2" >> "$3"
  return 0
}

status=0
for backend in sqlite redis; do
  : > "$work/acked"
  port=$(free_port)
  if [[ $backend == sqlite ]]; then
    storage=(--db "$work/durability.db")
  else
    redis_port=$(free_port)
    mkdir -p "$work/redis"
    start_redis
    storage=(--redis "127.0.0.1:$redis_port")
  fi
  start_server

  tokens=()
  for i in $(seq 1 "$n"); do
    tokens[$i]=$(curl -fsS --max-time 5 -X POST -d "{\"deviceId\": \"durability-$backend-$(printf %06d "$i")\"}" \
      "http://127.0.0.1:$port/v1/sessions/device" | jq -r .token)
  done
  for i in $(seq 1 "$n"); do report "$i" $((1000 + i)) "$work/acked"; done
  first=$(wc -l < "$work/acked")

  # The second round, killed in the middle.
  (for i in $(seq 1 "$n"); do report "$i" $((100000 + i)) "$work/acked"; done) &
  round=$!
  while (($(wc -l < "$work/acked") < first + n / 2)); do sleep 0.01; done
  kill -9 "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  if [[ $backend == redis ]]; then
    kill -9 "$redis_pid"
    wait "$redis_pid" 2>/dev/null || true
  fi
  wait "$round" || true
  acked=$(wc -l < "$work/acked")

  [[ $backend == redis ]] && start_redis
  start_server

  # The highest acknowledged score of each player.
  declare -A want=()
  while read -r i score; do
    if [[ -z ${want[$i]:-} ]] || ((score > want[$i])); then want[$i]=$score; fi
  done < "$work/acked"
  missing=0
  for i in "${!want[@]}"; do
    best=$(curl -fsS --max-time 5 -H "Authorization: Bearer ${tokens[$i]}" \
      "http://127.0.0.1:$port/v1/boards/endless/scores?count=1" | jq -r '.me.score // -1')
    if ((best < want[$i])); then
      echo "durability: $backend: player $i has $best, but $((want[$i])) was acknowledged" >&2
      missing=$((missing + 1))
    fi
  done
  unset want
  if ((missing == 0 && first == n)); then
    echo "durability: $backend: $n acknowledged, then $((acked - first)) more before kill -9 (of $n sent); all $acked present after restart"
  else
    echo "durability: $backend: FAILED: $first of $n acknowledged in the first round, $missing of $acked acknowledged reports missing" >&2
    status=1
  fi
  kill -TERM "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  if [[ $backend == redis ]]; then
    redis-cli -p "$redis_port" shutdown nosave >/dev/null 2>&1 || true
    wait "$redis_pid" 2>/dev/null || true
  fi
done
exit $status
