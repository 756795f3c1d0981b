#!/usr/bin/env bash
# Builds everything with gcc's coverage instrumentation, runs the whole suite
# and prints the line and branch coverage of the library (src/ only: the
# tests, zu, the benchmarks, fuzzers and examples are not counted) as a
# whole, per folder and for the code that replaces, rewrites and removes
# files. Branches the compiler adds only for exceptions, and those on lines
# without code, are not counted. The HTML report goes to
# BUILD_DIR/coverage/index.html, the figures to BUILD_DIR/coverage/summary.json.
# Usage: scripts/coverage.sh [BUILD_DIR]   (build-coverage is the default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-coverage}
jobs=$(nproc)
started=$SECONDS
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=gcc CXX=g++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUDIRI_WERROR=ON \
  -DZUDIRI_COVERAGE=ON -DZUDIRI_ZU_STATIC=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
build=$(cd "$build" && pwd)
built=$SECONDS

# Only this run's counts: test discovery at build time runs the programs too.
# Each count file starts empty and writable by all: tests run zu and forked
# children as another user (nobody), whose counts then land too, and whose
# gcov would otherwise complain on the error output the tests compare.
find "$build" -name '*.gcda' -delete
find "$build" -name '*.gcno' -exec sh -c \
  'for n; do install -m 0666 /dev/null "${n%.gcno}.gcda"; done' sh {} +
# A failing test still gets its report, and fails the script at the end.
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
tested=$SECONDS
# What no test ran stays out of the report, as without the files above.
find "$build" -name '*.gcda' -size 0 -delete

out=$build/coverage
rm -rf "$out"
mkdir -p "$out"
gcovr --root "$root" --object-directory "$build" --filter src/ \
  --exclude-throw-branches --exclude-unreachable-branches -j "$jobs" \
  --json-summary "$out/summary.json" --html-details "$out/index.html" \
  --html-title "ZuDiri coverage" "$build"

python3 - "$out/summary.json" <<'PY'
import json, sys

files = {f["filename"]: f for f in json.load(open(sys.argv[1]))["files"]}
groups = [("src", "src/")]
groups += [(f"src/{d}", f"src/{d}/") for d in
           ("string", "container", "profile", "file", "diag", "encode", "cipher", "platform",
            "frame", "sys/unix")]
# What loses a user's data when it goes wrong.
risky = ["src/file/replacement.cpp", "src/profile/rewrite.cpp", "src/sys/unix/replace.cpp",
         "src/sys/unix/tree_removal.cpp", "src/sys/unix/safe_path.cpp"]


def share(done, total):
    return f"{100.0 * done / total:5.1f}% {done:>5}/{total:<5}" if total else "    -            "


def row(name, chosen):
    sums = [sum(f[k] for f in chosen) for k in
            ("line_covered", "line_total", "branch_covered", "branch_total")]
    print(f"{name:<32} {share(sums[0], sums[1])}  {share(sums[2], sums[3])}")


print(f"{'':<32} {'lines':<17}  {'branches':<17}")
for name, prefix in groups:
    row(name, [f for n, f in files.items() if n.startswith(prefix)])
print()
for name in risky:
    if name in files:
        row(name, [files[name]])
    else:
        print(f"{name:<32} not built or never run")
PY
echo "report: $out/index.html"
printf 'coverage: build %d s, suite %d s, report %d s, all %d s\n' $((built - started)) \
  $((tested - built)) $((SECONDS - tested)) $((SECONDS - started))
exit "$status"
