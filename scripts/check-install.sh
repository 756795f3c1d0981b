#!/usr/bin/env bash
# Installs the built library into a temporary prefix and builds two examples
# against it: one through pkg-config, one through find_package(ZuDiri).
# Usage: scripts/check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'zudiri.pc' | head -n 1)")/..
export PKG_CONFIG_PATH="$libdir/pkgconfig"
export LD_LIBRARY_PATH="$libdir"
cc -std=c11 -Wall -Werror "$src/examples/safe_log.c" $(pkg-config --cflags --libs zudiri) \
  -o "$prefix/safe_log"
(cd "$prefix" && ./safe_log "$prefix/x.log" >/dev/null)
grep -q "batch line 3 of 3" "$prefix/x.log"
mkdir -p "$prefix/app"
cat > "$prefix/app/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(app CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(ZuDiri REQUIRED)
add_executable(dir_walk "$src/examples/dir_walk.cpp")
target_link_libraries(dir_walk PRIVATE ZuDiri::zudiri)
CMAKE
cmake -S "$prefix/app" -B "$prefix/app/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/app/build" >/dev/null
"$prefix/app/build/dir_walk" "$src/examples" | grep -q sample.ini
echo "install check passed"
