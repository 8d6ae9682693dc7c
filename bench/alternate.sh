#!/usr/bin/env bash
# One Google Benchmark program from two builds, run in turn RUNS times, so
# that both meet the same load: for every benchmark the median time of each
# build and its spread (lowest to highest), and the machine's load at the
# start and at the end. The time is the CPU time, and for the benchmarks
# that time another system (manual time) the time that system reports.
#   bench/alternate.sh BEFORE AFTER RUNS [benchmark arguments]
# BEFORE and AFTER are the two programs, e.g.
#   bench/alternate.sh /tmp/old/build/bench/apply_bench build/bench/apply_bench 7 \
#     --benchmark_filter=N:1000000
set -euo pipefail

before="$1" after="$2" runs="$3"
shift 3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((k = 0; k < runs; ++k)); do
  for side in before after; do
    program="$before"
    [ "$side" = after ] && program="$after"
    "$program" --benchmark_format=csv "$@" 2>/dev/null |
      awk -F, -v side="$side" '
        $1 ~ /^"/ && NF >= 5 {
          name = $1; gsub(/"/, "", name)
          t = (name ~ /manual_time/) ? $3 : $4
          print side, name, t, $5
        }' >> "$dir/times"
  done
done
echo "load at the end:   $(cut -d' ' -f1-3 /proc/loadavg)"

awk '
  function median(list, n,    i, j, v, a) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; --j) a[j + 1] = a[j]; a[j + 1] = v }
    lo = a[1]; hi = a[n]
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { key = $1 SUBSEP $2; times[key] = times[key] " " $3; unit[$2] = $4
    if (!($2 in seen)) { seen[$2] = 1; order[++names] = $2 } }
  END {
    printf "%-52s %28s %28s\n", "benchmark", "before: median (low-high)", "after: median (low-high)"
    for (i = 1; i <= names; ++i) {
      name = order[i]; line = sprintf("%-52s", name)
      for (s = 1; s <= 2; ++s) {
        side = s == 1 ? "before" : "after"; key = side SUBSEP name
        if (key in times) {
          m = median(times[key])
          line = line sprintf(" %12.4g %s (%.4g-%.4g)", m, unit[name], lo, hi)
        } else line = line sprintf(" %28s", "-")
      }
      print line
    }
  }' "$dir/times"
