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
