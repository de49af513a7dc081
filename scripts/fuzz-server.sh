#!/usr/bin/env bash
# Builds the libFuzzer harness of the server's request handler with clang (ASan and UBSan on) into
# build-fuzz/server/ and runs it.
#
#   scripts/fuzz-server.sh [SECONDS]      fuzz for SECONDS (default 60)
#   scripts/fuzz-server.sh --build        only build
#
# Seeds come from fuzz/server/corpus/; what the fuzzer adds goes to build-fuzz/server/corpus/. An input
# that breaks a check is written to fuzz/server/regressions/, where the server tests replay it
# (FuzzRegressions.*) once the fault is fixed: keep it there.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
build_only=0
case "${1:-}" in
  --build) build_only=1 ;;
  '') ;;
  *[!0-9]*) echo "usage: $0 [SECONDS | --build]" >&2; exit 2 ;;
  *) seconds=$1 ;;
esac

out=build-fuzz/server
bin=$out/server-fuzzer
mkdir -p "$out/obj" "$out/corpus" fuzz/server/regressions

sources=(fuzz/server/FuzzMain.cpp fuzz/server/FuzzTarget.cpp src/boards/*.cpp)
for f in server/*.cpp; do
  # The socket side and main are not part of the handler.
  case "$f" in server/main.cpp | server/HttpListener.cpp) ;; *) sources+=("$f") ;; esac
done

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I src -I . -DGOBBLE_SERVER_VERSION=\"fuzz\" $(pkg-config --cflags libsodium hiredis))
libs=(-lsqlite3 $(pkg-config --libs libsodium hiredis) -pthread)

# Rebuilt whenever a source or header is newer than the binary.
if [[ ! -x $bin ]] || [[ -n $(find server src/boards fuzz/server -newer "$bin" \( -name '*.cpp' -o -name '*.h' \) | head -1) ]]; then
  echo "fuzz-server: building $bin"
  objects=()
  for src in "${sources[@]}"; do objects+=("$out/obj/$(echo "$src" | tr / _).o"); done
  printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    'clang++ "$@" -c "{}" -o "'"$out"'/obj/$(echo "{}" | tr / _).o"' _ "${flags[@]}"
  clang++ "${flags[@]}" "${objects[@]}" "${libs[@]}" -o "$bin"
fi
((build_only)) && exit 0

echo "fuzz-server: fuzzing for ${seconds}s"
"$bin" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
  -dict=fuzz/server/http.dict -artifact_prefix=fuzz/server/regressions/ \
  "$out/corpus" fuzz/server/corpus
