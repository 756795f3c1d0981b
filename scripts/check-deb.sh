#!/usr/bin/env bash
# Builds the Debian packages from BUILD_DIR (configured with
# -DCMAKE_INSTALL_PREFIX=/usr), checks their names and dependencies, unpacks
# them into a scratch root and builds and runs the examples against that copy
# with pkg-config and with find_package (scripts/check-install.sh).
# Usage: scripts/check-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
version=$(sed -n 's/^project(ZuDiri VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
for package in libzudiri1 libzudiri-dev zudiri-tools; do
  deb=$(find "$work/out" -maxdepth 1 -name "${package}_${version}-1_*.deb")
  [ -n "$deb" ] || { echo "no package $package"; ls "$work/out"; exit 1; }
  dpkg-deb -x "$deb" "$work/root"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$package: $depends"
  case $package in
    libzudiri1) [[ $depends == *libc6* && $depends == *libstdc++6* ]] ;;
    libzudiri-dev) [[ $depends == *"libzudiri1 (= $version-1)"* ]] ;;
    zudiri-tools) [[ $depends == *libc6* ]] ;;
  esac || { echo "$package: unexpected dependencies"; exit 1; }
done
# Each file belongs to the package that should carry it.
holds() {  # holds PACKAGE PATTERN: the package lists a path matching PATTERN
  dpkg-deb -c "$work/out/$1"_*.deb > "$work/list"
  grep -q -- "$2" "$work/list"
}
holds libzudiri1 '/libzudiri\.so\.1 -> ' && ! holds libzudiri1 '/include/'
holds libzudiri-dev '/libzudiri\.so -> ' && holds libzudiri-dev '/zudiri\.pc$'
holds zudiri-tools '/man1/zu\.1$' && holds zudiri-tools '/completions/zu$'
"$src/scripts/check-install.sh" "$build" "$work/root"
echo "package check passed"
