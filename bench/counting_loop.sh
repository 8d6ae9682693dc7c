#!/usr/bin/env bash
# A counting loop of 10^6 iterations, each a constant, SUBTRACT, DUPLICATE,
# CHECK and a conditional JUMP, run as a whole program by the interpreter
# and, where it is installed, the same loop by A+. Prints the median wall
# time of RUNS runs of each, the two taken in turn.
#   bench/counting_loop.sh [TAMRIN [RUNS]]   default build-test/tamrin, 11
set -euo pipefail

tamrin="${1:-build-test/tamrin}"
runs="${2:-11}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '1000000 %%L 1 SUBTRACT DUPLICATE CHECK @%%L ?Y JUMP ?Y .\n' > "$dir/loop"
printf '$mode ascii\nn := 1000000\nwhile (n > 0) n := n - 1\n$off\n' > "$dir/loop.a"

# Seconds one run of the command takes, its input from the file given first.
seconds() {
  local input="$1" began ended
  shift
  began=$(date +%s.%N)
  "$@" < "$input" > /dev/null 2>&1
  ended=$(date +%s.%N)
  awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

aplus=""
command -v a+ > /dev/null 2>&1 && aplus=yes
for ((k = 0; k < runs; ++k)); do
  seconds "$dir/loop" "$tamrin" -q >> "$dir/tamrin.times"
  if [ -n "$aplus" ]; then seconds /dev/null a+ "$dir/loop.a" >> "$dir/aplus.times"; fi
done
echo "tamrin $(median < "$dir/tamrin.times") s"
if [ -n "$aplus" ]; then echo "a+     $(median < "$dir/aplus.times") s"; fi
