#!/usr/bin/env bash
# Counts instructions with callgrind, which are exact where times are
# noise, and compares them with the table bench/instructions.tsv: a row
# that rises more than 5% above its entry fails, named. Two kinds of row:
#  - a scalar function over one kind of elements in one layout: the
#    instructions run inside the function (in the interpreter's own code,
#    as for every row), per element (its call over 10^3
#    elements taken from its call over 10^4, so that what a call costs once
#    drops out; the arguments are made outside it, and a first call goes
#    before, so that nothing is met there for the first time);
#  - a loop of the interpreter: the instructions of a whole unit, per
#    iteration or element (the unit at 1000 taken from the unit at 5000).
#   bench/instructions.sh [--write] [TAMRIN]      default build-release/tamrin
# --write rewrites bench/instructions.tsv from this run, for a rise that
# is meant (the commit that does it says why). The scalar rows run in JOBS
# runs at a time (default 2), the loops in one beside them; OUT names a
# folder to keep the runs in (by default they are kept only when the
# guard fails).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
write=""
if [[ "${1:-}" == "--write" ]]; then
  write=yes
  shift
fi
tamrin="${1:-build-release/tamrin}"
table=bench/instructions.tsv
jobs="${JOBS:-2}"
out="${OUT:-}"
if [[ -z "$out" ]]; then
  out=$(mktemp -d /tmp/instructions.XXXXXX)
  kept=""
  trap '[[ -n "$kept" ]] || rm -rf "$out"' EXIT
else
  kept=yes
  mkdir -p "$out"
fi
command -v valgrind > /dev/null || { echo "instructions.sh: valgrind is missing (tools/deps)" >&2; exit 1; }
[[ -x "$tamrin" ]] || { echo "instructions.sh: no interpreter at $tamrin" >&2; exit 1; }
own=$(readlink -f "$tamrin")

# The sizes: a scalar row takes the call at N1 elements from the call at N2,
# a loop row the unit at M1 from the unit at M2 (of the same digit count,
# so that reading them costs the same).
N1=1000 N2=10000 M1=1000 M2=5000

# The heap hands out blocks the same way whatever ran before: every block
# of a row's elements is a mapping of its own, whose pages come zeroed
# (else the zeroing of a fresh result, which callgrind counts a byte an
# instruction, would outweigh the loop), and the heap is never cut back.
export GLIBC_TUNABLES=glibc.malloc.mmap_threshold=16384:glibc.malloc.trim_threshold=4294967296

# ---- the rows

# Kinds: a vector of n elements, which variables then hold, and a scalar
# of the kind.
make_vector() {
  case "$1" in
    integers) echo "$2 INTERVAL" ;;
    reals) echo "$2 INTERVAL 0.5 ADD" ;;
    complex) echo "$2 INTERVAL 1i2 MULTIPLY" ;;
    degrees) echo "$2 INTERVAL $(($2 + 1)) DIVIDE" ;;
    booleans) echo "$2 INTERVAL 2 RESIDUE BOOLEAN" ;;
  esac
}
scalar_of() {
  case "$1" in
    integers) echo 3 ;;
    reals) echo 2.5 ;;
    complex) echo 1i2 ;;
    degrees) echo 0.25 ;;
    booleans) echo T ;;
  esac
}

# Layouts of a dyadic function: a fresh result from two vectors that
# variables hold (the second the first reversed); in place, a vector made
# afresh and applied to itself; with a scalar on the right, over a vector
# made afresh (in place) or one a variable holds (fresh). A monadic
# function runs in place on a vector made afresh, or fresh on one a
# variable holds.
DYADIC_LAYOUTS="fresh in-place scalar-in-place scalar-fresh"
MONADIC_LAYOUTS="in-place fresh"

# Every row, "WORD kind layout", in the order they run.
rows() {
  local f k l
  dyadic() {  # functions; kinds; layouts
    for f in $1; do for k in $2; do for l in ${3:-$DYADIC_LAYOUTS}; do
      echo "$f $k $l"
    done; done; done
  }
  monadic() {
    for f in $1; do for k in $2; do for l in $MONADIC_LAYOUTS; do
      echo "$f $k $l"
    done; done; done
  }
  dyadic "ADD SUBTRACT MULTIPLY DIVIDE RESIDUE MINIMUM MAXIMUM POWER LOGARITHM BINOMIAL" \
    "integers reals complex"
  dyadic "LESS GREATER NOTGREATER NOTLESS" "integers reals"
  dyadic "IDENTICAL NOTIDENTICAL EQUIVALENT NOTEQUIVALENT" "integers reals complex"
  dyadic "AND OR NAND NOR STRONGAND STRONGOR STRONGNAND STRONGNOR" "booleans degrees"
  # The scalar of CIRCULAR is its function number, the sine.
  dyadic CIRCULAR "reals complex" "scalar-in-place scalar-fresh"
  monadic "NEGATIVE MAGNITUDE" "integers reals complex"
  monadic "SIGNUM" "integers reals"
  monadic "FLOOR CEILING EXPONENTIAL" "reals complex"
  monadic "RECIPROCAL NATURALLOG" "reals"
  monadic "CONJUGATE" "complex"
  monadic "NOT" "booleans degrees"
}

# A scalar function's name and signature, as callgrind names it, from the
# table the build makes the functions from.
function_of() {
  local line
  line=$(grep -E "^SCALAR\\($1, " src/scalar/members.def) ||
    { echo "instructions.sh: $1 is no line of src/scalar/members.def" >&2; exit 1; }
  local name valence
  name=$(echo "$line" | cut -d, -f2 | tr -d ' ')
  valence=$(echo "$line" | cut -d, -f4 | tr -d ' ')
  case "$valence" in
    DYADIC) echo "$name(pointer**, pointer*, pointer*, unsigned char)" ;;
    MONADIC) echo "$name(pointer*, pointer*, pointer*, unsigned char)" ;;
    *) echo "instructions.sh: $1 is no plain monadic or dyadic function" >&2; exit 1 ;;
  esac
}

# The unit of one call of row "$1 $2 $3" over n elements, its result
# dropped. A vector made afresh is the reversal of the one reversed, so
# that no scalar function makes it.
unit_of() {
  local f="$1" k="$2" l="$3" n="$4" s
  s=$(scalar_of "$k")
  [[ "$f" == CIRCULAR ]] && s=1
  local x="x${k:0:1}$n" y="y${k:0:1}$n"
  if grep -qE "^SCALAR\\($f, .*, MONADIC," src/scalar/members.def; then
    case "$l" in
      in-place) echo "$y REVERSE $f DISCARD ." ;;
      fresh) echo "$x $f DISCARD ." ;;
    esac
    return
  fi
  case "$l" in
    fresh) echo "$x $y $f DISCARD ." ;;
    in-place) echo "$y REVERSE DUPLICATE $f DISCARD ." ;;
    scalar-in-place) echo "$y REVERSE $s $f DISCARD ." ;;
    scalar-fresh) echo "$x $s $f DISCARD ." ;;
  esac
}

# The loops of the interpreter: "row<TAB>unit text" lines, {n} the size.
loop_rows() {
  printf 'counting loop, per iteration\t{n} %%L 1 SUBTRACT DUPLICATE CHECK @%%L ?Y JUMP ?Y DISCARD .\n'
  printf 'LOOP, per iteration\t0 {n} DYADIC ADD FUNCTIONEND LOOP DISCARD .\n'
  printf 'EACH, per element\t{n} INTERVAL MONADIC 1 ADD FUNCTIONEND EACH DISCARD .\n'
}

# ---- the runs

# Runs the program $1/program under callgrind with the options given, a
# dump at each unit (the loader is entered once a unit), and writes the
# count of each unit, a line each, into $1/units.
run_units() {
  local dir="$1"
  shift
  valgrind --tool=callgrind "$@" \
    "--dump-before=fill(pointer*, symtabs*, pointer*, _IO_FILE*, char**, int)" \
    --callgrind-out-file="$dir/dump" "$tamrin" -q < "$dir/program" > "$dir/stdout" 2> "$dir/stderr" ||
    { echo "instructions.sh: the run in $dir failed:" >&2; tail "$dir/stderr" >&2; return 1; }
  if grep -qE '^[0-9]+ - ' "$dir/stdout"; then
    echo "instructions.sh: an error in the run in $dir:" >&2
    grep -E '^[0-9]+ - ' "$dir/stdout" | head -3 >&2
    return 1
  fi
  # Dump 1 ends the start, dump u + 1 unit u.
  local units part
  units=$(grep -c . "$dir/program")
  [[ -f "$dir/dump.$((units + 1))" ]] ||
    { echo "instructions.sh: the run in $dir has fewer dumps than units" >&2; return 1; }
  for ((part = 2; part <= units + 1; ++part)); do
    own_count "$dir/dump.$part"
  done > "$dir/units"
}

# The instructions of one dump run in the interpreter's own code. What runs
# in the shared libraries is left out: the C library and the maths library
# pick their variants by the processor they run on, and so would make the
# table a table of this machine.
own_count() {
  awk -v own="$own" '
    /^(ob|cob|cfob)=/ {
      key = substr($0, 1, index($0, "=") - 1)
      name = substr($0, index($0, "=") + 1)
      if (match(name, /^\([0-9]+\)/)) {
        id = substr(name, 2, RLENGTH - 2)
        if (length(name) > RLENGTH) objects[id] = substr(name, RLENGTH + 2)
        name = objects[id]
      }
      if (key == "ob") mine = name == own
      next
    }
    /^calls=/ { call = 1; next }
    /^[0-9+*-]/ {
      # The line after a call holds what the call cost, counted where it ran.
      if (call) call = 0
      else if (mine) count += $NF
      next
    }
    END { printf "%.0f\n", count }' "$1"
}

# Prints "row<TAB>count" for rows of three units each from $3 on in
# $1/units, the rows named in the file $2: the second unit's count taken
# from the third's, over the difference of their sizes $4 and $5.
per_row() {
  awk -F'\t' -v from="$3" -v n1="$4" -v n2="$5" '
    FNR == NR { count[NR] = $1; next }
    {
      u = from + 3 * (FNR - 1)
      if (count[u + 1] <= 0 || count[u + 2] <= count[u + 1]) {
        printf "instructions.sh: row %s counted nothing\n", $1 > "/dev/stderr"
        exit 1
      }
      printf "%s\t%.2f\n", $1, (count[u + 2] - count[u + 1]) / (n2 - n1)
    }' "$1/units" "$2"
}

# One run of the scalar rows in the file $1, a row a line: the vectors that
# variables hold made first, then three units a row (N1, N1, N2), only
# what runs inside the rows' functions counted.
run_scalar_rows() {
  local rowfile="$1" dir="$1.d" k n f kind layout
  mkdir -p "$dir"
  local -a options=()
  local -A seen=()
  local setup=0
  {
    for k in integers reals complex degrees booleans; do
      for n in $N1 $N2; do
        echo "$(make_vector "$k" "$n") DUPLICATE @x${k:0:1}$n SET REVERSE @y${k:0:1}$n SET ."
      done
    done
    while read -r f kind layout; do
      for n in $N1 $N1 $N2; do unit_of "$f" "$kind" "$layout" "$n"; done
    done < "$rowfile"
  } > "$dir/program"
  while read -r f kind layout; do
    [[ -n "${seen[$f]:-}" ]] && continue
    seen[$f]=1
    options+=("--toggle-collect=$(function_of "$f")")
  done < "$rowfile"
  run_units "$dir" --collect-atstart=no "${options[@]}"
  per_row "$dir" "$rowfile" 11 "$N1" "$N2" > "$rowfile.counts"
}

# One run of every loop row: three units each (M1, M1, M2), all counted.
run_loop_rows() {
  local dir="$out/loops.d" row text n
  mkdir -p "$dir"
  loop_rows | while IFS=$'\t' read -r row text; do
    for n in $M1 $M1 $M2; do echo "${text//\{n\}/$n}"; done
  done > "$dir/program"
  loop_rows | cut -f1 > "$dir/rows"
  run_units "$dir"
  per_row "$dir" "$dir/rows" 1 "$M1" "$M2" > "$out/loops.counts"
}

# The scalar rows in JOBS runs of about equal length, each function's rows
# in one run, and the loops beside them.
rows > "$out/rows"
awk -v jobs="$jobs" -v out="$out" '{
  if ($1 != last) { ++functions; last = $1 }
  print > (out "/rows.part" ((functions - 1) % jobs))
}' "$out/rows"
pids=()
for part in "$out"/rows.part?; do
  run_scalar_rows "$part" & pids+=($!)
done
run_loop_rows & pids+=($!)
failed=""
for pid in "${pids[@]}"; do wait "$pid" || failed=yes; done
if [[ -n "$failed" ]]; then
  kept=yes
  echo "instructions.sh: the runs are in $out" >&2
  exit 1
fi

# ---- the table

{
  printf '# Instructions per element of the scalar functions and per iteration or\n'
  printf '# element of the interpreter'"'"'s loops, counted by bench/instructions.sh\n'
  printf '# (see bench/README.md). A row may rise 5%% above its entry.\n'
  printf 'row\tinstructions\n'
  for part in "$out"/rows.part?.counts; do cat "$part"; done |
    awk -F'\t' 'FNR == NR { order[$1] = NR; next } { print order[$1] "\t" $0 }' "$out/rows" - |
    sort -n | cut -f2-
  cat "$out/loops.counts"
} > "$out/instructions.tsv"

if [[ -n "$write" ]]; then
  cp "$out/instructions.tsv" "$table"
  echo "instructions.sh: $table rewritten ($(grep -vc -e '^#' -e '^row' "$table") rows)"
  exit 0
fi

# Every row beside its entry; the rises past 5% fail, and so do rows new
# or gone; the falls past 5% are named, for the table to be rewritten.
awk -F'\t' '
  /^#/ || /^row\t/ { next }
  FILENAME == table { was[$1] = $2; next }
  {
    seen[$1] = 1
    if (!($1 in was)) {
      printf "%-44s %10s %10.2f  NEW ROW\n", $1, "-", $2
      added = added "\n  " $1
      next
    }
    ratio = was[$1] > 0 ? $2 / was[$1] : 1
    mark = ratio > 1.05 ? "  RISE" : ratio < 0.95 ? "  fall" : ""
    printf "%-44s %10.2f %10.2f %6.3f%s\n", $1, was[$1], $2, ratio, mark
    if (ratio > 1.05) risen = risen "\n  " $1 " (" was[$1] " -> " $2 ")"
    if (ratio < 0.95) ++fallen
  }
  END {
    for (r in was)
      if (!(r in seen)) {
        printf "%-44s %10.2f %10s  ROW GONE\n", r, was[r], "-"
        gone = gone "\n  " r
      }
    if (risen != "") printf "\nRisen more than 5%% above %s:%s\n", table, risen
    if (added != "") printf "\nNot in %s:%s\n", table, added
    if (gone != "") printf "\nIn %s but not counted:%s\n", table, gone
    if (fallen)
      printf "\n%d %s more than 5%% below %s: bench/instructions.sh --write keeps the gain.\n",
        fallen, fallen == 1 ? "row is" : "rows are", table
    exit risen != "" || added != "" || gone != ""
  }' table="$table" "$table" "$out/instructions.tsv" || {
  kept=yes
  echo "instructions.sh: see bench/README.md; this run is in $out" >&2
  exit 1
}
echo "instructions.sh: every row within 5% of $table"
