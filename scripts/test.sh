#!/usr/bin/env bash
# Builds with warnings as errors and runs every test; then builds and runs
# the suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUDIRI_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Short bounded fuzzing runs (scripts/fuzz.sh SECONDS runs them longer).
scripts/fuzz.sh 15

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUDIRI_WERROR=ON \
  -DZUDIRI_SANITIZE=ON -DZUDIRI_BUILD_EXAMPLES=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
