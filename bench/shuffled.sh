# Sourced by the whole-process scripts: `shuffled A B C` sets the array
# `order` to its arguments in an order drawn from RANDOM, which the caller
# seeds, so that every round runs the systems in an order of its own.
shuffled() {
  order=("$@")
  local i j t
  for ((i = ${#order[@]} - 1; i > 0; --i)); do
    j=$((RANDOM % (i + 1)))
    t=${order[i]} && order[i]=${order[j]} && order[j]=$t
  done
}

# `in_rounds N A B C` calls the caller's `run SYSTEM ROUND` for each system
# in every one of N rounds, in an order shuffled afresh each round from a
# fixed seed, then prints the load after the rounds and after each round.
in_rounds() {
  local rounds="$1" r system loads=""
  shift
  RANDOM=1
  for ((r = 0; r < rounds; ++r)); do
    shuffled "$@"
    for system in "${order[@]}"; do run "$system" "$r"; done
    loads+=" $(cut -d' ' -f1 /proc/loadavg)"
  done
  echo "load after:  $(uptime)"
  echo "1-minute load after each round:$loads"
}
