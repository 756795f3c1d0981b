#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 20).
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (targets by name: profile, key, ...)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUDIRI_BUILD_FUZZ=ON -DZUDIRI_BUILD_TESTS=OFF -DZUDIRI_BUILD_TOOLS=OFF \
  -DZUDIRI_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
# Fixtures that start a target's corpus where they exist.
declare -A seeds=([fuzz_profile]=tests/data/profile)
shopt -s nullglob
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  if [ $# -gt 0 ] && [[ ! " $* " == *" ${name#fuzz_} "* ]]; then continue; fi
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  log="build-fuzz/$name.log"
  status=0
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" ${seeds[$name]:-} \
    >"$log" 2>&1 || status=$?
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' "$log" || true
  echo "corpus: $(find "$corpus" -type f | wc -l) files; exit status $status (log: $log)"
  [ "$status" -eq 0 ] || failed=1
done
exit "${failed:-0}"
