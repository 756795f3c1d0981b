#!/usr/bin/env bash
# Whole-process comparison: `zu hex encode -` and `zu hex decode -` against
# `basenc --base16` (coreutils) on the same 50 MB of random bytes. Checks
# that both give the same bytes, prints the times, the ratios and the peak
# memory of each. Uses hyperfine when it is installed, else a timing loop.
# Usage: bench/zu_hex.sh [BUILD_DIR] [MEGABYTES]   (defaults: build, 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
megabytes=${2:-50}
zu="$(pwd)/$build/tools/zu"
[ -x "$zu" ] || { echo "build zu first (scripts/demo.sh)"; exit 2; }
command -v basenc >/dev/null || { echo "basenc (coreutils 8.31 or later) is needed"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c "$((megabytes * 1000000))" /dev/urandom > "$work/data.bin"
# basenc -w0 writes one line without a line end; zu ends its line.
basenc --base16 -w0 < "$work/data.bin" > "$work/data.b16"
"$zu" hex encode - < "$work/data.bin" > "$work/data.hex"
cmp -s "$work/data.hex" <(cat "$work/data.b16"; echo) || { echo "encode: zu and basenc differ"; exit 1; }
"$zu" hex decode - < "$work/data.hex" | cmp -s - "$work/data.bin" ||
  { echo "decode: zu does not give the bytes back"; exit 1; }

zu_encode="$zu hex encode - < $work/data.bin > /dev/null"
peer_encode="basenc --base16 -w0 < $work/data.bin > /dev/null"
zu_decode="$zu hex decode - < $work/data.hex > /dev/null"
peer_decode="basenc -d --base16 < $work/data.b16 > /dev/null"

runs=10
declare -A seconds
if command -v hyperfine >/dev/null; then
  hyperfine --style basic --warmup 2 --runs "$runs" --export-csv "$work/times.csv" \
    "$zu_encode" "$peer_encode" "$zu_decode" "$peer_decode" >&2
  # command,mean,stddev,median,...: the mean of each, in command order.
  mapfile -t means < <(awk -F, 'NR > 1 { print $2 }' "$work/times.csv")
  seconds[zu_encode]=${means[0]}
  seconds[peer_encode]=${means[1]}
  seconds[zu_decode]=${means[2]}
  seconds[peer_decode]=${means[3]}
else
  time_of() {  # the mean seconds of $runs runs of the shell text $1
    local start end
    start=$(date +%s.%N)
    for ((i = 0; i < runs; ++i)); do sh -c "$1"; done
    end=$(date +%s.%N)
    echo "($end - $start) / $runs" | bc -l
  }
  for name in zu_encode peer_encode zu_decode peer_decode; do
    seconds[$name]=$(time_of "${!name}")
  done
fi

peak() {  # peak resident KiB of the shell text $1, or "?" without GNU time
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1
  else
    echo "?"
  fi
}

ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
for job in encode decode; do
  ours=${seconds[zu_$job]} theirs=${seconds[peer_$job]}
  zu_text="zu_$job" peer_text="peer_$job"
  printf '%s %d MB: zu %.3f s (%s KiB), basenc %.3f s (%s KiB)\n' "$job" "$megabytes" \
    "$ours" "$(peak "${!zu_text}")" "$theirs" "$(peak "${!peer_text}")"
done
echo "ratio zu/basenc encode = $(ratio "${seconds[zu_encode]}" "${seconds[peer_encode]}") (target <= 2.00)"
echo "ratio zu/basenc decode = $(ratio "${seconds[zu_decode]}" "${seconds[peer_decode]}") (target <= 2.00)"
