#!/usr/bin/env bash
# Appending to a variable in a loop: `() @x SET` and then
# `N MONADIC _x SWAP CATENATE @x SET FUNCTIONEND LOOP`, for N of 10^3, 10^4
# and 4·10^4 appends (SIZES), each timed as a unit of its own by the
# interpreter's -t, beside NumPy's `a = np.append(a, i)` loop over the same
# N (time.perf_counter around the loop). Each append copies the variable's
# value, which the variable still holds, into a block one record longer and
# frees the old one: the copies alone grow as N squared (16 times from 10^4
# to 4·10^4), and what the heap does with the freed blocks decides the rest.
# With BEFORE, another build of the interpreter runs in the same rounds as it
# is built (`before`, only at N up to AS_BUILT_MAX, default 10^4: at 4·10^4 a
# run of the build that gives every freed block back to the kernel takes
# minutes) and with the C library's trim and map thresholds raised through
# GLIBC_TUNABLES (`tuned`); without it, `tuned` is TAMRIN itself so raised.
# A round runs every system once, in an order shuffled afresh each round
# (from a fixed seed). Prints, for each N, each system's median seconds and
# spread (lowest to highest), the interpreter's time over `tuned`'s and
# over NumPy's, round by round (median and spread), and the interpreter's
# growth from 10^4 to 4·10^4, with the load before, after and after each
# round.
#   bench/appending.sh [TAMRIN [ROUNDS]]   default build-release/tamrin, 9
set -euo pipefail

tamrin="${1:-build-release/tamrin}"
rounds="${2:-9}"
before="${BEFORE:-}"
as_built_max="${AS_BUILT_MAX:-10000}"
read -ra sizes <<< "${SIZES:-1000 10000 40000}"
python="${PYTHON:-/usr/bin/python3}"
tunables=glibc.malloc.trim_threshold=4294967296:glibc.malloc.mmap_threshold=33554432
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# One input per interpreter system: for each N a unit that empties x, then
# the loop, which shows x's shape; every second -t line is a loop's.
program() {
  local n
  for n in "$@"; do
    printf '() @x SET 0 .\n%d MONADIC _x SWAP CATENATE @x SET FUNCTIONEND LOOP _x SHAPE .\n' "$n"
  done
}
program "${sizes[@]}" > "$dir/all.in"
small=()
for n in "${sizes[@]}"; do ((n <= as_built_max)) && small+=("$n"); done
program "${small[@]}" > "$dir/small.in"
{
  printf 'import time, numpy as np\n'
  printf 'for n in (%s,):\n' "$(IFS=,; echo "${sizes[*]}")"
  printf '    a = np.array([], dtype=np.int64)\n'
  printf '    t = time.perf_counter()\n'
  printf '    for i in range(1, n + 1):\n'
  printf '        a = np.append(a, i)\n'
  printf '    u = time.perf_counter()\n'
  printf '    assert a.shape == (n,)\n'
  printf '    print(n, u - t)\n'
} > "$dir/peer.py"

# "N seconds" for each loop the interpreter ran from the input given, which
# must show every loop's N as the shape of x.
tamrin_times() {
  local input="$1" expected
  shift
  "$@" -q -t < "$dir/$input.in" > "$dir/out"
  expected=$(grep -o '^[0-9]* MONADIC' "$dir/$input.in" | awk '{ printf " %s\n", $1 }')
  if [ "$(grep -a '^ [0-9]*$' "$dir/out" | grep -v '^ 0$')" != "$expected" ]; then
    echo "appending.sh: $* did not append as it should" >&2
    exit 1
  fi
  grep -a 't = ' "$dir/out" | awk 'NR % 2 == 0 { split($4, s, ".")
      printf "%.6f\n", s[1] * 60 + s[2] + $5 / 1000 + $6 / 1000000 }' |
    paste -d' ' <(grep -o '^[0-9]* MONADIC' "$dir/$input.in" | cut -d' ' -f1) -
}
run() {
  case "$1" in
    tamrin) tamrin_times all "$tamrin" ;;
    before) tamrin_times small "$before" ;;
    tuned) tamrin_times all env GLIBC_TUNABLES="$tunables" "${before:-$tamrin}" ;;
    numpy) "$python" "$dir/peer.py" ;;
  esac | awk -v r="$2" '{ print r, $0 }' >> "$dir/$1.times"
}

systems=(tamrin tuned)
[ -n "$before" ] && systems+=(before)
"$python" -c 'import numpy' 2> /dev/null && systems+=(numpy)
echo "load before: $(uptime)"
source "$(dirname "${BASH_SOURCE[0]}")/shuffled.sh"
in_rounds "$rounds" "${systems[@]}"
echo "$rounds rounds; seconds: median (lowest-highest)"
[ -n "$before" ] && echo "tuned: $before with GLIBC_TUNABLES=$tunables" ||
  echo "tuned: $tamrin with GLIBC_TUNABLES=$tunables"

# The median and spread of the numbers read.
spread() {
  sort -g | awk -v f="$1" '{ v[NR] = $1 } END {
    if (NR == 0) { printf "-"; exit }
    printf f " (" f "-" f ")", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
# One system's seconds at N.
seconds() { awk -v n="$2" '$2 == n { print $3 }' "$dir/$1.times" 2> /dev/null; }
# System a's seconds over system b's at N a and N b, round by round.
ratios() {
  join <(awk -v n="$2" '$2 == n { print $1, $3 }' "$dir/$1.times" | sort) \
    <(awk -v n="$4" '$2 == n { print $1, $3 }' "$dir/$3.times" | sort) |
    awk '$3 > 0 { print $2 / $3 }'
}
printf '| appends |'
for s in "${systems[@]}"; do printf ' %s |' "$s"; done
printf ' tamrin / tuned |'
[[ " ${systems[*]} " == *" numpy "* ]] && printf ' tamrin / numpy |'
echo
for n in "${sizes[@]}"; do
  printf '| %s |' "$n"
  for s in "${systems[@]}"; do printf ' %s |' "$(seconds "$s" "$n" | spread %.4g)"; done
  printf ' %s |' "$(ratios tamrin "$n" tuned "$n" | spread %.2f)"
  [[ " ${systems[*]} " == *" numpy "* ]] && printf ' %s |' "$(ratios tamrin "$n" numpy "$n" | spread %.2f)"
  echo
done
if [[ " ${sizes[*]} " == *" 10000 "* && " ${sizes[*]} " == *" 40000 "* ]]; then
  for s in tamrin tuned; do
    echo "$s from 10000 to 40000 appends, round by round: $(ratios "$s" 40000 "$s" 10000 | spread %.1f) times"
  done
fi
