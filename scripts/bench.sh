#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its ratio against its peer
# (the mean of paired repetitions, with their spread).
#
#   scripts/bench.sh [benchmark options]   every benchmark, 3 repetitions
#   scripts/bench.sh --scale [--large]     how cost grows with size: writes
#       bench/results/scale.csv and one SVG plot per measure (gnuplot);
#       --large adds the 1 GiB copy (needs 3 GiB of free space in $TMPDIR);
#       ZUDIRI_SCALE_LINES and ZUDIRI_COPY_SIZES_MIB bound a quick run
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUDIRI_BUILD_BENCH=ON -DZUDIRI_WERROR=OFF \
  -DZUDIRI_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)"

if [ "${1:-}" != --scale ]; then
  for b in build-bench/bench/bench_*; do
    [ -x "$b" ] || continue
    [ "$(basename "$b")" = bench_scale ] && continue
    echo "== $(basename "$b")"
    # Not --benchmark_report_aggregates_only: the ratios need every repetition
    # (the reporter itself shows only their aggregates).
    "$b" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true "$@"
  done
  exit 0
fi

copy_sizes=${ZUDIRI_COPY_SIZES_MIB:-1,16,256}
[ "${2:-}" = --large ] && copy_sizes=1,16,256,1024
out=bench/results
mkdir -p "$out"
raw=$(mktemp -d)
trap 'rm -rf "$raw"' EXIT

echo "== bench_scale"
build-bench/bench/bench_scale --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$raw/scale.csv" --benchmark_out_format=csv
echo "== bench_copy ($copy_sizes MiB)"
ZUDIRI_COPY_SIZES_MIB=$copy_sizes build-bench/bench/bench_copy --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$raw/copy.csv" --benchmark_out_format=csv

# One row per measure, size and side: the mean seconds of the repetitions
# and their standard deviation.
{
  echo "measure,size,unit,who,seconds,stddev"
  awk -F, '
    function seconds(value, unit) {
      return value / (unit == "ns" ? 1e9 : unit == "us" ? 1e6 : unit == "ms" ? 1e3 : 1)
    }
    /^"/ {
      name = $1; gsub(/"/, "", name)
      n = split(name, part, "/")
      kind = part[n]; sub(/.*_/, "", kind)
      if (kind != "mean" && kind != "stddev") next
      sub(/_(mean|stddev)$/, "", name); n = split(name, part, "/")
      if (part[1] ~ /^BM_/) {           # BM_<who>/<MiB>/iterations:N/real_time
        who = part[1]; sub(/^BM_/, "", who)
        who = who == "ZoCopyFile" ? "ours" : who == "Cp" ? "cp" : "cp+sync"
        key = "copy," part[2] ",MiB," who
      } else {                          # <measure>/<who>/<size>[/<size>]
        unit = part[1] == "format" ? "bytes" : "lines"
        key = part[1] "," part[3] "," unit "," part[2]
      }
      # Copies are whole processes: wall clock; the rest is in-process: CPU.
      value = seconds(part[1] ~ /^BM_/ ? $3 : $4, $5)
      if (kind == "mean") mean[key] = value; else dev[key] = value
      order[key] = 1
    }
    END { for (k in order) printf "%s,%.9g,%.9g\n", k, mean[k], dev[k] }
  ' "$raw/scale.csv" "$raw/copy.csv" | sort -t, -k1,1 -k2,2n -k4,4
} >"$out/scale.csv"

for measure in $(tail -n +2 "$out/scale.csv" | cut -d, -f1 | sort -u); do
  unit=$(awk -F, -v m="$measure" '$1 == m { print $3; exit }' "$out/scale.csv")
  whos=$(awk -F, -v m="$measure" '$1 == m { print $4 }' "$out/scale.csv" | sort -u)
  plot=""
  for who in $whos; do
    awk -F, -v m="$measure" -v w="$who" '$1 == m && $4 == w { print $2, $5 }' "$out/scale.csv" \
      >"$raw/$measure-$who.dat"
    plot+="${plot:+, }'$raw/$measure-$who.dat' using 1:2 with linespoints title '$who'"
  done
  gnuplot <<PLOT
set terminal svg size 640,400 font "sans,11"
set output "$out/$measure.svg"
set title "$measure"
set logscale xy
set xlabel "$unit"
set ylabel "seconds"
set key left top
set grid
plot $plot
PLOT
done
echo "wrote $out/scale.csv and $(ls "$out"/*.svg | wc -l) plots"
