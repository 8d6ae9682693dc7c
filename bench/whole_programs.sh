#!/usr/bin/env bash
# Two whole programs over 10^7 elements, each run RUNS times as a process of
# its own by the interpreter, by an earlier build of it when one is given
# (TODAY), and by NumPy and A+ where they are installed. A round runs every
# system once on each program, in an order shuffled afresh each time (from a
# fixed seed), so that no system always follows the same one: a process
# inherits the pages the one before it has just given back, and huge pages
# given back a moment ago come cheap. Prints, for each program and system,
# the median and slowest wall seconds, the median and slowest user and
# system seconds and the largest peak resident set; for the interpreters also what stays
# resident once the program has run while the interpreter waits for more
# input.
#   bench/whole_programs.sh [TAMRIN [TODAY [RUNS [PAUSE]]]]
#     TAMRIN  default build/tamrin; TODAY  none ("" for none)
#     RUNS    default 15; PAUSE  seconds of rest before every run, default 0
#   ARGS      further arguments for both interpreters (e.g. ARGS=-c8)
set -euo pipefail

tamrin="${1:-build/tamrin}"
today="${2:-}"
runs="${3:-15}"
pause="${4:-0}"
read -ra args <<<"${ARGS:-}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

programs=(
  "10000000 INTERVAL 1000 RESIDUE DUPLICATE MULTIPLY ADD REDUCE"
  "10000000 INTERVAL 0.5 ADD ADD REDUCE"
)
# The same work in NumPy and in A+ (INTERVAL counts from 1).
numpy=(
  "a = np.arange(1, 10000001) % 1000; print((a * a).sum())"
  "print((np.arange(1, 10000001) + 0.5).sum())"
)
aplus=(
  "x := 1000 | 1 + iota 10000000"$'\n'"+/ x * x"
  "+/ 0.5 + 1 + iota 10000000"
)

systems=(tamrin)
[ -n "$today" ] && systems+=(today)
/usr/bin/python3 -c 'import numpy' 2> /dev/null && systems+=(numpy)
command -v a+ > /dev/null 2>&1 && systems+=(aplus)

for p in 0 1; do
  printf '%s .\n' "${programs[p]}" > "$dir/p$p"
  printf 'import numpy as np\n%s\n' "${numpy[p]}" > "$dir/p$p.py"
  printf '$mode ascii\n%s\n$off\n' "${aplus[p]}" > "$dir/p$p.a"
done

# Runs program p on a system once: appends wall seconds, peak RSS (kB) and
# user and system seconds, which waiting for a processor on a busy machine
# does not inflate.
measure() {
  local system="$1" p="$2" began ended
  local -a command
  case "$system" in
    tamrin) command=("$tamrin" -q "${args[@]}") ;;
    today) command=("$today" -q "${args[@]}") ;;
    numpy) command=(/usr/bin/python3 "$dir/p$p.py") ;;
    aplus) command=(a+ "$dir/p$p.a") ;;
  esac
  local input="$dir/p$p"
  [ "$system" = aplus ] && input=/dev/null
  began=$(date +%s.%N)
  /usr/bin/time -f '%M %U %S' -o "$dir/rss" "${command[@]}" < "$input" > /dev/null 2>&1
  ended=$(date +%s.%N)
  awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.4f ", b - a }' >> "$dir/$system.$p"
  tail -n 1 "$dir/rss" | awk '{ printf "%d %.2f\n", $1, $2 + $3 }' >> "$dir/$system.$p"
}

# The resident set (kB) of an interpreter that has run program p and waits
# for its next line.
idle_rss() {
  local binary="$1" p="$2" pid rss=""
  rm -f "$dir/fifo" "$dir/out"
  mkfifo "$dir/fifo"
  "$binary" -q "${args[@]}" < "$dir/fifo" > "$dir/out" 2>&1 &
  pid=$!
  exec 3> "$dir/fifo"
  cat "$dir/p$p" >&3
  for ((k = 0; k < 600; ++k)); do
    grep -q '[0-9]' "$dir/out" 2> /dev/null && break
    sleep 0.05
  done
  sleep 0.2
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  exec 3>&-
  wait "$pid" || true
  echo "$rss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load before: $(uptime)"
n=${#systems[@]}
RANDOM=1
for ((r = 0; r < runs; ++r)); do
  for p in 0 1; do
    order=("${systems[@]}")
    for ((i = n - 1; i > 0; --i)); do
      j=$((RANDOM % (i + 1)))
      t=${order[i]} && order[i]=${order[j]} && order[j]=$t
    done
    for system in "${order[@]}"; do
      sleep "$pause"
      measure "$system" "$p"
    done
  done
done
echo "load after:  $(uptime)"

for p in 0 1; do
  echo
  echo "${programs[p]}   ($runs runs${ARGS:+, $ARGS})"
  for system in "${systems[@]}"; do
    f="$dir/$system.$p"
    idle=""
    case "$system" in
      tamrin) idle=$(idle_rss "$tamrin" "$p") ;;
      today) idle=$(idle_rss "$today" "$p") ;;
    esac
    printf '  %-7s median %6.3f s  slowest %6.3f s  cpu %5.2f s, slowest %5.2f s  peak RSS %4d MB' \
      "$system" "$(cut -d' ' -f1 "$f" | median)" "$(cut -d' ' -f1 "$f" | sort -n | tail -n 1)" \
      "$(cut -d' ' -f3 "$f" | median)" "$(cut -d' ' -f3 "$f" | sort -n | tail -n 1)" \
      "$(($(cut -d' ' -f2 "$f" | sort -n | tail -n 1) / 1024))"
    [ -n "$idle" ] && printf '  idle RSS %4d MB' "$((idle / 1024))"
    echo
  done
done
