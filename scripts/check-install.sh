#!/usr/bin/env bash
# Installs the built library into a temporary prefix and builds examples
# against it: through pkg-config, through find_package(ZuDiri) with the shared
# library, and from a C-only project with the static one. Checks that the
# installed zu, its man page and its pkg-config paths work from that prefix.
# Usage: scripts/check-install.sh BUILD_DIR [PREFIX_ROOT]
#   With PREFIX_ROOT (a tree unpacked from the Debian packages), the install
#   step is skipped and PREFIX_ROOT/usr is checked instead.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 2 ]; then
  root=$(cd "$2" && pwd)
  prefix=$root/usr
  export PKG_CONFIG_SYSROOT_DIR=$root
else
  root=""
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
fi
pc=$(find "$prefix" -name 'zudiri.pc' | head -n 1)
libdir=$(cd "$(dirname "$pc")/.." && pwd)
export PKG_CONFIG_PATH="$libdir/pkgconfig" PKG_CONFIG_LIBDIR="$libdir/pkgconfig"

# The .pc file names clean absolute paths of the prefix it was installed to.
for var in prefix libdir includedir; do
  value=$(pkg-config --variable="$var" zudiri)
  case "$value" in
    /*) ;;
    *) echo "zudiri.pc: $var is not absolute: $value"; exit 1 ;;
  esac
  if [[ "$value" == *..* || "$value" == *//* || "$value" == */ ]]; then
    echo "zudiri.pc: $var is not clean: $value"; exit 1
  fi
done
[ "$(pkg-config --variable=prefix zudiri)" = "$prefix" ] ||
  { echo "zudiri.pc: prefix is not the install prefix"; exit 1; }

cc -std=c11 -Wall -Werror "$src/examples/safe_log.c" $(pkg-config --cflags --libs zudiri) \
  -o "$work/safe_log"
(cd "$work" && LD_LIBRARY_PATH="$libdir" ./safe_log "$work/x.log" >/dev/null)
grep -q "batch line 3 of 3" "$work/x.log"

# find_package: a C++ program on the shared library, a C-only one on the
# static library (which must bring the C++ runtime along).
mkdir -p "$work/app"
cp "$src/examples/sample.ini" "$work/sample.ini"
cat > "$work/app/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(app CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(ZuDiri 1 REQUIRED)
add_executable(dir_walk "$src/examples/dir_walk.cpp")
target_link_libraries(dir_walk PRIVATE ZuDiri::zudiri)
CMAKE
mkdir -p "$work/capp"
cat > "$work/capp/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(capp C)
find_package(ZuDiri 1 REQUIRED)
add_executable(profile_roundtrip "$src/examples/profile_roundtrip.c")
target_link_libraries(profile_roundtrip PRIVATE ZuDiri::zudiri_static)
CMAKE
for app in app capp; do
  cmake -S "$work/$app" -B "$work/$app/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/$app/build" >/dev/null
done
LD_LIBRARY_PATH="$libdir" "$work/app/build/dir_walk" "$src/examples" | grep -q sample.ini
# Statically linked: runs with no library path at all.
(cd "$work" && env -u LD_LIBRARY_PATH capp/build/profile_roundtrip sample.ini | grep -q "port is 9090")

# zu runs from the prefix without LD_LIBRARY_PATH; man finds its page.
if [ -x "$prefix/bin/zu" ]; then
  env -u LD_LIBRARY_PATH "$prefix/bin/zu" --version | grep -q "^zu "
  if [ -z "$root" ]; then  # a moved prefix still works
    mv "$prefix" "$work/moved"
    env -u LD_LIBRARY_PATH "$work/moved/bin/zu" --version >/dev/null
    mv "$work/moved" "$prefix"
  fi
  MANPATH="$prefix/share/man" man -w zu | grep -q "$prefix/share/man/man1/zu.1"
  MANPATH="$prefix/share/man" MANWIDTH=80 man zu 2>/dev/null | grep -q "zu lock"
  [ -f "$prefix/share/bash-completion/completions/zu" ]
fi
echo "install check passed"
