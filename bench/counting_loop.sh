#!/usr/bin/env bash
# A counting loop of 10^6 iterations, each a constant, SUBTRACT, DUPLICATE,
# CHECK and a conditional JUMP, run as a whole program by the interpreter
# and the same loop by CPython (`while n > 0: n = n - 1`) and, where it is
# installed, by A+, each a whole process too. Prints the median and
# the spread (lowest to highest) of RUNS runs of each, all taken in turn:
# the wall time and the CPU time (user and system) of the process, which
# on a loaded machine leaves out its waits for a processor, and the loop
# alone: in each turn every system also starts and stops with nothing to
# do, and the loop's CPU time is its run's less that one, pair by pair;
# and CPython's time over the interpreter's, turn by turn. The systems
# take their turns in an order shuffled every turn.
# With BEFORE, another build of the interpreter runs in the same turns.
#   bench/counting_loop.sh [TAMRIN [RUNS [BEFORE]]]   default build-release/tamrin, 11
set -euo pipefail

tamrin="${1:-build-release/tamrin}"
runs="${2:-11}"
before="${3:-}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '1000000 %%L 1 SUBTRACT DUPLICATE CHECK @%%L ?Y JUMP ?Y .\n' > "$dir/loop"
printf 'n = 1000000\nwhile n > 0:\n    n = n - 1\n' > "$dir/loop.py"
printf '' > "$dir/empty"
printf '' > "$dir/empty.py"
printf '$off\n' > "$dir/empty.a"
printf '$mode ascii\nn := 1000000\nwhile (n > 0) n := n - 1\n$off\n' > "$dir/loop.a"

# One run of the command, its input from the file given first: appends its
# wall seconds to $2.wall and its CPU seconds to $2.cpu.
timed() {
  local input="$1" into="$2" began ended
  shift 2
  local TIMEFORMAT='%3U %3S'
  began=$(date +%s.%N)
  { time "$@" < "$input" > /dev/null 2>&1; } 2> "$dir/cpu"
  ended=$(date +%s.%N)
  awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.4f\n", b - a }' >> "$into.wall"
  awk '{ printf "%.4f\n", $1 + $2 }' "$dir/cpu" >> "$into.cpu"
}

# The median and the spread of the numbers in a file.
summary() {
  sort -n "$1" | awk '{ v[NR] = $1 } END {
    printf "%.4f s (%.4f-%.4f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

python="${PYTHON:-/usr/bin/python3}"
systems=(tamrin python)
[ -n "$before" ] && systems+=(before)
command -v a+ > /dev/null 2>&1 && systems+=(aplus)
aplus=""
command -v a+ > /dev/null 2>&1 && aplus=yes
# One system's loop and its empty run.
turn() {
  case "$1" in
    tamrin)
      timed "$dir/loop" "$dir/tamrin" "$tamrin" -q
      timed "$dir/empty" "$dir/tamrin0" "$tamrin" -q ;;
    before)
      timed "$dir/loop" "$dir/before" "$before" -q
      timed "$dir/empty" "$dir/before0" "$before" -q ;;
    python)
      timed /dev/null "$dir/python" "$python" "$dir/loop.py"
      timed /dev/null "$dir/python0" "$python" "$dir/empty.py" ;;
    aplus)
      timed /dev/null "$dir/aplus" a+ "$dir/loop.a"
      timed /dev/null "$dir/aplus0" a+ "$dir/empty.a" ;;
  esac
}
# Each turn runs the systems in an order shuffled afresh (from a fixed
# seed): a process finds the machine as the one before left it, so that
# no system may always follow the same one.
source "$(dirname "${BASH_SOURCE[0]}")/shuffled.sh"
RANDOM=1
for ((k = 0; k < runs; ++k)); do
  shuffled "${systems[@]}"
  for system in "${order[@]}"; do turn "$system"; done
done
report() {
  paste "$dir/$2.cpu" "$dir/${2}0.cpu" | awk '{ printf "%.4f\n", $1 - $2 }' > "$dir/$2.alone"
  printf '%-7s wall %s  cpu %s  loop alone, cpu %s\n' "$1" "$(summary "$dir/$2.wall")" \
    "$(summary "$dir/$2.cpu")" "$(summary "$dir/$2.alone")"
}
report tamrin tamrin
if [ -n "$before" ]; then report before before; fi
report python python
if [ -n "$aplus" ]; then report a+ aplus; fi

# The speed of this machine drifts from one second to the next, which
# medians taken apart do not undo: CPython's time over the interpreter's
# in each turn, the median and the spread.
ratio() {
  paste "$dir/$1" "$dir/$2" | awk '$2 > 0 { printf "%.4f\n", $1 / $2 }' > "$dir/ratio"
  sort -n "$dir/ratio" | awk '{ v[NR] = $1 } END {
    printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
printf 'python over tamrin, turn by turn: cpu %s  loop alone, cpu %s\n' \
  "$(ratio python.cpu tamrin.cpu)" "$(ratio python.alone tamrin.alone)"
