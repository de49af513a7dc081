#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Gobble need.
# Quiet and fast when everything is already there: it only asks apt when a package is missing,
# and refreshes the package lists only then.
set -euo pipefail

packages=(
  build-essential g++ make cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev libsqlite3-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfontconfig-dev fonts-dejavu-core
  # The leaderboard server and the game's network provider.
  libcpp-httplib-dev libhiredis-dev libsodium-dev redis-server
  # The server's benchmark (bench/server.sh) and kill -9 check (scripts/durability-server.sh).
  redis-tools wrk curl jq
  # scripts/crash-safety.sh reads the store with sqlite3; `make fuzz` builds with clang and libFuzzer.
  sqlite3 clang libclang-rt-14-dev
  # Only scripts/make_sounds.sh needs these; the committed sounds make them optional for a build.
  sox libsox-fmt-base
  # Only `make sheet` needs this (montage, and convert's colour matrix for the colour-vision
  # sheets); nothing in the build or the tests uses it.
  imagemagick
  # The install test (scripts/install-check.sh) validates the desktop entry and the AppStream
  # metainfo with these.
  desktop-file-utils appstream
  # Only `make balance` draws its plots with this; without it the report keeps its tables.
  gnuplot-nox
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != installed ]]; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "setup: missing packages and no apt-get to install them: ${missing[*]}" >&2
  exit 1
fi

as_root=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing packages (${missing[*]}); run as root or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
