#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Usage: scripts/deps.sh [build|bench|windows]   (build is the default)
# windows: the mingw-w64 cross compilers and Wine for 32- and 64-bit programs.
set -euo pipefail
want=(cmake ninja-build g++ clang clang-format libgtest-dev libgmock-dev binutils pkg-config
      rsyslog libclang-rt-14-dev dpkg-dev file man-db acl)
# The reference and its manual pages (tools/man/xml2man.py).
want+=(doxygen python3)
# The package check (lintian, hardening-check from devscripts, fakeroot when
# not root) and the completion test (bash-completion, zsh, fish).
want+=(lintian devscripts fakeroot bash-completion zsh fish)
# The coverage report (scripts/coverage.sh).
want+=(gcovr)
if [ "${1:-build}" = bench ]; then
  want+=(libbenchmark-dev libssl-dev libinih-dev libglib2.0-dev git hyperfine gnuplot-nox)
fi
if [ "${1:-build}" = windows ]; then
  want=(cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64
        binutils-mingw-w64-x86-64 libgtest-dev libgmock-dev ccache wine wine32:i386 wine64)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if [ "${1:-build}" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
