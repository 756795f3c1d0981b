#!/usr/bin/env bash
# Builds the Windows DLL and its test programs with mingw-w64 and runs the
# suite under Wine, in a Wine prefix of the build's own.
# Usage: scripts/test-windows.sh [i686|x86_64] [ctest arguments...]
#   i686 (the default): the 32-bit DLL in build-win, under 32-bit Wine
#   x86_64: the 64-bit DLL in build-win64, under 64-bit Wine
set -euo pipefail
cd "$(dirname "$0")/.."
arch=i686
case "${1:-}" in
  i686 | x86_64) arch=$1; shift ;;
esac
case $arch in
  i686) build=build-win winearch=win32 ;;
  x86_64) build=build-win64 winearch=win64 ;;
esac
scripts/deps.sh windows
jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$build" -G Ninja --toolchain "cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUDIRI_WERROR=ON "${launcher[@]}"
cmake --build "$build" -j "$jobs"

# The prefix's kind follows the DLL's, so the 32-bit suite runs without a
# 64-bit Wine in between even where wine64 is installed.
export WINEPREFIX="$PWD/$build/wine" WINEARCH=$winearch WINEDEBUG=-all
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

if ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"; then
  exit 0
fi

# A failure is the test's own, except where Wine's server dropped the test
# program ("wine client error:...: recvmsg: Connection reset by peer") before
# any check of it failed: it died with Wine, before its test could decide.
# (A killed helper process prints the same line, but its test goes on and
# reports.) Only such tests run once more, and the count and the reason are
# printed.
log=$build/Testing/Temporary/LastTest.log
failed=$build/Testing/Temporary/LastTestsFailed.log
dropped=() names=() own=()
while IFS=: read -r index name; do
  if awk -v name="$name" '
       /^[0-9]+\/[0-9]+ Testing: / { inside = substr($0, index($0, " Testing: ") + 10) == name; next }
       inside && /wine client error:[0-9a-f]+: / { dropped = 1 }
       inside && /^\[  FAILED  \]/ { checked = 1 }
       END { exit dropped && !checked ? 0 : 1 }' "$log"; then
    dropped+=("$index") names+=("$name")
  else
    own+=("$name")
  fi
done <"$failed"
if [ ${#own[@]} -gt 0 ] || [ ${#dropped[@]} -eq 0 ]; then
  printf 'failed on their own (not a dropped Wine client): %s\n' "${own[*]}"
  exit 1
fi
list=$(IFS=,; echo "${dropped[*]}")
printf '== rerunning %d test(s) that died because the Wine server dropped their client: %s\n' \
  ${#dropped[@]} "${names[*]}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" -I "0,0,0,$list"
