#!/usr/bin/env bash
# Builds the zu tool (and the library it links) in build-demo/ and shows it on
# a copy of examples/sample.ini, so the repository stays as it is. Installs
# cmake, ninja and g++ through apt-get only when they are missing; the tests'
# dependencies are scripts/test.sh's business.
# Usage: scripts/demo.sh [BUILD_DIR]   (build-demo by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-demo}

missing=()
for p in cmake ninja-build g++; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Only zu: no tests (they need GoogleTest), no examples, no debug information,
# and -O2 rather than Release's -O3, under which gcc 12 warns falsely
# (-Wrestrict) about a string concatenation in tools/zu.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DBUILD_TESTING=OFF -DZUDIRI_BUILD_EXAMPLES=OFF -DZUDIRI_DEBUG_INFO=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zu

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/sample.ini "$work/sample.ini"
zu=$build/tools/zu
set -x
$zu profile get "$work/sample.ini" server port
$zu profile set "$work/sample.ini" server port 9090
$zu profile get-long "$work/sample.ini" server port
$zu profile sections "$work/sample.ini"
$zu profile dump "$work/sample.ini"
$zu url encode 'a b.c'
