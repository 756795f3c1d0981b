#!/usr/bin/env bash
# Whole-process comparison: `zu profile set/get` against `git config --file`
# doing the same job on the same 10,000-line profile. Prints the ratios.
# Usage: bench/zu_vs_git.sh [BUILD_DIR]   (default: build-demo, as scripts/demo.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-demo}
zu="$build/tools/zu"
[ -x "$zu" ] || { echo "build zu first (scripts/demo.sh)"; exit 2; }
command -v git >/dev/null || { echo "git is needed"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1,000 sections of 9 keys plus headers: 10,000 lines that both tools read.
for ((s = 0; s < 1000; ++s)); do
  echo "[section$s]"
  for ((k = 0; k < 9; ++k)); do echo "	key$k = value$s-$k"; done
done > "$work/base.ini"
cp "$work/base.ini" "$work/zu.ini"
cp "$work/base.ini" "$work/git.ini"

runs=200
time_of() {  # prints the seconds taken by running "$@" $runs times
  local start end
  start=$(date +%s.%N)
  for ((i = 0; i < runs; ++i)); do "$@" >/dev/null; done
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

zu_set=$(time_of "$zu" profile set "$work/zu.ini" section500 key4 changed)
git_set=$(time_of git config --file "$work/git.ini" section500.key4 changed)
zu_get=$(time_of "$zu" profile get "$work/zu.ini" section500 key4)
git_get=$(time_of git config --file "$work/git.ini" --get section500.key4)

ratio() { echo "scale=2; $1 / $2" | bc -l; }
printf 'set: zu %.3f s, git %.3f s for %d runs\n' "$zu_set" "$git_set" "$runs"
printf 'get: zu %.3f s, git %.3f s for %d runs\n' "$zu_get" "$git_get" "$runs"
echo "ratio zu/git set = $(ratio "$zu_set" "$git_set") (target <= 1.00)"
echo "ratio zu/git get = $(ratio "$zu_get" "$git_get") (target <= 1.00)"
