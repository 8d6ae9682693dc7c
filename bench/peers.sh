#!/usr/bin/env bash
# Operations on 10^7 elements, each timed as a unit of its own by the
# interpreter (-t) serially and on 8 threads (-c8), beside NumPy
# (time.perf_counter around the operation), A+ (sys.ts around it, to the
# millisecond) and, where fresh memory decides the work, a plain C++
# program of it (bench/plain_peers, built with the benchmarks beside the
# interpreter, or PLAIN) doing the same work. Every operation's arguments
# are made first, untimed, and dropped after it, untimed, K times in each
# process; every system runs once a round, in an order shuffled afresh
# each round (from a fixed seed): a process finds the memory as the one
# before left it, so that no system may always follow the same one.
# Prints each operation's median time, its spread (lowest to highest) and
# the result elements per second at the median (for a time of 1 ms or
# more), with the load before and after. One untimed process first takes
# the cost of the first large block after a rest, which on this machine
# can be a second. With BEFORE, another build of the interpreter runs in
# the same rounds, serially and on 8 threads (`before`, `before-c8`).
#   bench/peers.sh [TAMRIN [ROUNDS [K]]]   default build-release/tamrin, 9, 3
set -euo pipefail

tamrin="${1:-build-release/tamrin}"
rounds="${2:-9}"
k="${3:-3}"
before="${BEFORE:-}"
python="${PYTHON:-/usr/bin/python3}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# name, result elements, the interpreter's arguments and operation (each a
# unit; `0 .` ends a unit showing only 0), NumPy's and A+'s, and the plain
# program's work. The in-place forms write over an argument that only the
# stack holds; NumPy writes them over memory it holds (out=), A+ assigns a
# fresh result. "After a freed block": the operation first lets go of a
# block of 10^7 elements that its arguments made, and its result may take
# that memory. The last, NumPy's alone, copies as many bytes as 10^7
# element records hold into memory already touched: the machine's
# bandwidth in the same run.
ops=(
  "ADD|10000000|10000000 INTERVAL DUPLICATE|ADD|a = np.arange(1, n + 1)|np.add(a, a, out=a)|a := 1 + iota n|a := a + a|"
  "MULTIPLY|10000000|10000000 INTERVAL DUPLICATE REVERSE|MULTIPLY|a = np.arange(1, n + 1); b = a[::-1].copy()|np.multiply(a, b, out=a)|a := 1 + iota n; b := n - iota n|a := a * b|"
  "EXPONENTIAL|10000000|10000000 INTERVAL 1e-6 MULTIPLY|EXPONENTIAL|a = np.arange(1, n + 1) * 1e-6|np.exp(a, out=a)|a := 1e-6 * 1 + iota n|a := ^ a|"
  "LESS|10000000|10000000 INTERVAL DUPLICATE REVERSE|LESS|a = np.arange(1, n + 1); b = a[::-1].copy(); o = np.ones(n, dtype=bool)|np.less(a, b, out=o)|a := 1 + iota n; b := n - iota n|c := a < b|"
  "INTERVAL|10000000||10000000 INTERVAL|pass|c = np.arange(1, n + 1)||c := iota n|"
  "CATENATE, right held once|20000000|10000000 INTERVAL 10000000 INTERVAL|CATENATE|a = np.arange(1, n + 1); b = a.copy()|c = np.concatenate((a, b))|a := 1 + iota n; b := 1 + iota n|c := a , b|catenate"
  "RESHAPE 1000x10000|10000000|10000000 INTERVAL|(1000 10000) RESHAPE|a = np.arange(1, n + 1)|c = a.reshape(1000, 10000)|a := 1 + iota n|c := 1000 10000 rho a|"
  "RESHAPE 10^3 to 10^7|10000000|1000 INTERVAL|(10000000) RESHAPE|a = np.arange(1, 1001)|c = np.resize(a, n)|a := 1 + iota 1000|c := n rho a|"
  "CATENATE, right shared, left held once|20000000|10000000 INTERVAL DUPLICATE 10000000 INTERVAL SWAP|CATENATE|a = np.arange(1, n + 1); b = a.copy()|c = np.concatenate((a, b))|a := 1 + iota n; b := 1 + iota n|c := a , b|"
  "CATENATE, shared (DUPLICATE CATENATE)|20000000|10000000 INTERVAL|DUPLICATE CATENATE|a = np.arange(1, n + 1)|c = np.concatenate((a, a))|a := 1 + iota n|c := a , a|catenate-shared"
  "1 ADD after CATENATE (2x10^7)|20000000|10000000 INTERVAL 10000000 INTERVAL CATENATE|1 ADD|a = np.concatenate((np.arange(1, n + 1), np.arange(1, n + 1)))|np.add(a, 1, out=a)|a := (1 + iota n) , 1 + iota n|a := a + 1|"
  "1 ADD after INTERVAL (2x10^7)|20000000|20000000 INTERVAL|1 ADD|a = np.arange(1, 2 * n + 1)|np.add(a, 1, out=a)|a := 1 + iota 2 * n|a := a + 1|"
  "INTERVAL after a freed block|10000000|10000000 INTERVAL|DISCARD 10000000 INTERVAL|a = np.arange(1, n + 1)|a = None; c = np.arange(1, n + 1)|a := 1 + iota n|a := 0; c := iota n|interval-again"
  "RESHAPE 10^3 to 10^7 after a freed block|10000000|10000000 INTERVAL 1000 INTERVAL|SWAP DISCARD (10000000) RESHAPE|b = np.arange(1, n + 1); a = np.arange(1, 1001)|b = None; c = np.resize(a, n)|b := 1 + iota n; a := 1 + iota 1000|b := 0; c := n rho a|reshape-again"
  "copy of 400 MB|10000000|||a = np.ones(5 * n); o = np.zeros(5 * n); o += 1|np.copyto(o, a)|||"
)

# The three programs; each prints one line "index seconds" per timing.
: > "$dir/tamrin.in"
printf 'import time, numpy as np\nn = 10000000\n' > "$dir/peer.py"
printf '$mode ascii\nn := 10000000\nms x : x[6] + 1000 * x[5] + 60 * x[4] + 60 * x[3]\n' > "$dir/aplus.a"
plain_works=()
for i in "${!ops[@]}"; do
  IFS='|' read -r _ _ targs top nset nop aset aop pwork <<< "${ops[$i]}"
  [ -n "$pwork" ] && plain_works+=("$i:$pwork")
  for ((j = 0; j < k; ++j)); do
    [ -n "$top" ] && printf '%s 0 .\nDISCARD %s 0 .\nCLEAR 0 .\n' "$targs" "$top" >> "$dir/tamrin.in"
    printf '%s\nt = time.perf_counter()\n%s\nu = time.perf_counter()\nprint(%d, u - t)\na = b = c = o = None\n' \
      "$nset" "$nop" "$i" >> "$dir/peer.py"
    [ -n "$aop" ] && printf '%s\nt := sys.ts{}\n%s\nu := sys.ts{}\n%d, ((ms u) - ms t) %% 1000\na := b := c := 0\n' \
      "${aset//; /$'\n'}" "${aop//; /$'\n'}" "$i" >> "$dir/aplus.a"
  done
done
printf '$off\n' >> "$dir/aplus.a"

# The -t lines of the interpreter named first, "MM.SS mmmmS uuuuS", of
# every second unit of three, numbered as the operations are.
tamrin_times() {
  local interpreter="$1"
  shift
  "$interpreter" -q -t "$@" < "$dir/tamrin.in" | grep -a 't = ' |
    awk -v k="$k" 'NR % 3 == 2 { split($4, ms, ".")
      printf "%d %.6f\n", int((NR - 2) / 3 / k), ms[1] * 60 + ms[2] + $5 / 1000 + $6 / 1000000 }'
}
run() {
  case "$1" in
    serial) tamrin_times "$tamrin" ;;
    c8) tamrin_times "$tamrin" -c8 ;;
    before) tamrin_times "$before" ;;
    before-c8) tamrin_times "$before" -c8 ;;
    numpy) env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" "$dir/peer.py" ;;
    aplus) a+ "$dir/aplus.a" < /dev/null 2> /dev/null | awk 'NF == 2 && $1 ~ /^[0-9]+$/' ;;
    plain) "$plain" "$k" "${plain_works[@]}" ;;
  esac >> "$dir/$1.times"
}

plain="${PLAIN:-$(dirname "$tamrin")/bench/plain_peers}"
systems=(serial c8)
[ -n "$before" ] && systems+=(before before-c8)
"$python" -c 'import numpy' 2> /dev/null && systems+=(numpy)
command -v a+ > /dev/null 2>&1 && systems+=(aplus)
[ -x "$plain" ] && systems+=(plain)
echo "load before: $(uptime)"
tamrin_times "$tamrin" > /dev/null
source "$(dirname "${BASH_SOURCE[0]}")/shuffled.sh"
in_rounds "$rounds" "${systems[@]}"
echo "$rounds rounds of $k; median ms (lowest-highest), result elements/s at the median"

# The median and spread of one operation's times for one system.
cell() {
  awk -v i="$2" '$1 == i { print $2 }' "$1" | sort -g | awk -v e="$3" '
    function ms(s) { s *= 1000; return sprintf(s >= 100 ? "%.0f" : s >= 10 ? "%.1f" : "%.3g", s) }
    { v[NR] = $1 } END {
    if (NR == 0) { printf "-"; exit }
    m = v[int((NR + 1) / 2)]
    printf "%s (%s-%s)", ms(m), ms(v[1]), ms(v[NR])
    if (m >= 0.001) printf " %s/s", (e / m >= 1e9 ? sprintf("%.2f G", e / m / 1e9) : sprintf("%.0f M", e / m / 1e6)) }'
}
printf '| operation |'; for s in "${systems[@]}"; do printf ' %s |' "$s"; done; echo
for i in "${!ops[@]}"; do
  IFS='|' read -r name elements _ <<< "${ops[$i]}"
  printf '| %s |' "$name"
  for s in "${systems[@]}"; do printf ' %s |' "$(cell "$dir/$s.times" "$i" "$elements")"; done
  echo
done
