#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its ratio against its peer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUDIRI_BUILD_BENCH=ON -DZUDIRI_WERROR=OFF \
  -DZUDIRI_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)"
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
