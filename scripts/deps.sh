#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Usage: scripts/deps.sh [build|bench]   (build is the default)
set -euo pipefail
want=(cmake ninja-build g++ clang clang-format libgtest-dev libgmock-dev binutils pkg-config
      rsyslog libclang-rt-14-dev)
if [ "${1:-build}" = bench ]; then
  want+=(libbenchmark-dev libssl-dev libinih-dev libglib2.0-dev git hyperfine gnuplot-nox)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
