#!/usr/bin/env bash
# The project's test command. Builds with warnings as errors and runs every
# test (with a shared-linked zu); builds the Release configuration with
# default options under gcc, runs the suite again and builds, unpacks and
# uses the Debian packages; builds Release with clang and runs the suite; then
# builds and runs the suite under AddressSanitizer and UndefinedBehaviorSanitizer
# and with coverage instrumentation (printing the library's coverage); last the
# 32- and 64-bit Windows DLLs with their suites under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
jobs=$(nproc)
started=$SECONDS
stage_start=$SECONDS
stage() {  # prints the time the previous stage took, then names the next
  local now=$SECONDS
  [ -z "${stage_name:-}" ] || printf '== %s: %d s\n' "$stage_name" $((now - stage_start))
  stage_name=$1
  stage_start=$now
  [ -z "$1" ] || echo "== $1"
}

stage "RelWithDebInfo, warnings as errors"
scripts/check-docs.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUDIRI_WERROR=ON \
  -DZUDIRI_ZU_STATIC=OFF
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Short bounded fuzzing runs (scripts/fuzz.sh SECONDS runs them longer).
stage "fuzzing"
scripts/fuzz.sh 15

# What a packager runs: default options (a fresh cache), no warnings as errors.
stage "Release with gcc, default options; Debian packages"
CC=gcc CXX=g++ cmake --fresh -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs"
scripts/check-deb.sh build-release

stage "Release with clang, default options"
CC=clang CXX=clang++ cmake --fresh -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs"

stage "AddressSanitizer and UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUDIRI_WERROR=ON \
  -DZUDIRI_SANITIZE=ON -DZUDIRI_BUILD_EXAMPLES=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
# Line and branch coverage of the library under the whole suite.
stage "Coverage"
scripts/coverage.sh build-coverage
# The 32-bit Windows DLL, its export table and the portable suite under Wine.
stage "Windows 32-bit DLL under Wine"
scripts/test-windows.sh i686
# The 64-bit DLL, its plain-name export table and the suite under 64-bit Wine.
stage "Windows 64-bit DLL under Wine"
scripts/test-windows.sh x86_64
stage ""
printf '== all stages: %d s\n' $((SECONDS - started))
