#!/usr/bin/env bash
# SAVE and WRITE of a value of 10^7 integers (about 80 MB of program text),
# each timed as a unit of its own by the interpreter (-t): SAVE of a
# variable holding it, WRITE over a file of that name, and WRITE of a name
# not taken yet. With BEFORE, another build runs in the same rounds, in an
# order shuffled afresh each round (from a fixed seed). Every process
# writes into a folder of its own on the disk of the checkout, removed
# after it, so that no run finds another's files or its page cache dirty.
# Prints each write's median time and its spread, with the load before and
# after.
#   bench/writes.sh [TAMRIN [ROUNDS [K]]]   default build-release/tamrin, 7, 3
set -euo pipefail

tamrin="${1:-build-release/tamrin}"
rounds="${2:-7}"
k="${3:-3}"
before="${BEFORE:-}"
# Each run starts in a folder of its own: the builds are named from here.
tamrin=$(realpath "$tamrin")
[ -n "$before" ] && before=$(realpath "$before")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$(mktemp -d "$here/../.writes-XXXXXX")
trap 'rm -rf "$dir"' EXIT

# name, the unit that makes the value (untimed), the write (timed).
ops=(
  "SAVE of a variable|10000000 INTERVAL @v SET|'s.tam' SAVE"
  "WRITE over a file|10000000 INTERVAL|'w.tam' WRITE"
  "WRITE of a new name|10000000 INTERVAL|'n%d.tam' WRITE"
)

# Each write is the second unit of three: made, written, dropped.
: > "$dir/tamrin.in"
for i in "${!ops[@]}"; do
  IFS='|' read -r _ make write <<< "${ops[$i]}"
  for ((j = 0; j < k; ++j)); do
    printf '%s 0 .\nDISCARD %s 0 .\nCLEAR 0 .\n' "$make" "${write//%d/$j}" >> "$dir/tamrin.in"
  done
done
# An untimed unit between operations lets go of the variable SAVE wrote.
printf '@v FORGET 0 .\n' >> "$dir/tamrin.in"

# The -t lines, "MM.SS mmmmS uuuuS", of every second unit of three,
# numbered as the operations are.
tamrin_times() {
  local interpreter="$1" work
  work=$(mktemp -d "$dir/run-XXXXXX")
  (cd "$work" && "$interpreter" -q -t < "$dir/tamrin.in") | grep -a 't = ' |
    awk -v k="$k" 'NR % 3 == 2 && NR <= 3 * k * 3 { split($4, ms, ".")
      printf "%d %.6f\n", int((NR - 2) / 3 / k), ms[1] * 60 + ms[2] + $5 / 1000 + $6 / 1000000 }'
  rm -rf "$work"
}
run() {
  case "$1" in
    tamrin) tamrin_times "$tamrin" ;;
    before) tamrin_times "$before" ;;
  esac >> "$dir/$1.times"
}

systems=(tamrin)
[ -n "$before" ] && systems+=(before)
echo "load before: $(uptime)"
source "$here/shuffled.sh"
in_rounds "$rounds" "${systems[@]}"
echo "$rounds rounds of $k; median ms (lowest-highest)"

cell() {
  awk -v i="$2" '$1 == i { print $2 }' "$1" | sort -g | awk '
    { v[NR] = $1 * 1000 } END {
    if (NR == 0) { printf "-"; exit }
    printf "%.0f (%.0f-%.0f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
printf '| write |'; for s in "${systems[@]}"; do printf ' %s |' "$s"; done; echo
for i in "${!ops[@]}"; do
  IFS='|' read -r name _ <<< "${ops[$i]}"
  printf '| %s |' "$name"
  for s in "${systems[@]}"; do printf ' %s |' "$(cell "$dir/$s.times" "$i")"; done
  echo
done
