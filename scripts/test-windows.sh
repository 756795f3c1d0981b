#!/usr/bin/env bash
# Builds the 32-bit Windows DLL and its test programs with mingw-w64 and runs
# the suite under Wine, in a Wine prefix of the build's own.
# Usage: scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
jobs=$(nproc)
build=build-win

cmake -S . -B "$build" -G Ninja --toolchain cmake/mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUDIRI_WERROR=ON
cmake --build "$build" -j "$jobs"

export WINEPREFIX="$PWD/$build/wine" WINEDEBUG=-all
# A fresh prefix each run; a server left on the old one is stopped first
# (only this prefix's: the variable above names it).
if [ -d "$WINEPREFIX" ]; then
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
fi
mkdir -p "$WINEPREFIX"
# A persistent server and a booted prefix before the tests; without them the
# first test starts Wine's services, which keep ctest's pipes open. Their
# output goes nowhere for the same reason.
wineserver -p >/dev/null 2>&1 </dev/null || true  # one may run already
wine wineboot -i >/dev/null 2>&1 </dev/null
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

# Wine's server now and then drops a client ("recvmsg: Connection reset by
# peer") and the test program dies with it: a test gets a second run. One
# that fails twice fails the suite.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
