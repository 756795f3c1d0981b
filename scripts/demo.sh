#!/usr/bin/env bash
# Builds everything and shows the zu tool on the sample profile (a copy of
# examples/sample.ini, so the repository stays as it is).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/sample.ini "$work/sample.ini"
zu=build/tools/zu
set -x
$zu profile get "$work/sample.ini" server port
$zu profile set "$work/sample.ini" server port 9090
$zu profile dump "$work/sample.ini"
