#!/usr/bin/env bash
# The layers of the interpreter's sources (src/README.md): a folder includes
# only from the folders below it, so that nothing includes from above and
# no two folders include each other in a circle. Lists every include that
# breaks that and fails when there is one.
#   usage: layers.sh SRC
set -euo pipefail

src="${1:?usage: layers.sh SRC}"

# Higher stands above; folders of one level include nothing of each other.
level() {
  case "$1" in
    foundation) echo 0 ;;
    loader | printers) echo 1 ;;
    machine) echo 2 ;;
    files | scalar) echo 3 ;;
    arrays) echo 4 ;;
    .) echo 5 ;;  # main.cpp and the handler table
    *) echo -1 ;;
  esac
}

found=0
cd "$src"
while IFS= read -r file; do
  # A folder inside a layer's folder (scalar/members) stands where it does.
  folder=$(dirname "${file#./}")
  folder=${folder%%/*}
  from=$(level "$folder")
  if ((from < 0)); then
    echo "$file: a folder the layers do not place"
    found=1
    continue
  fi
  while IFS= read -r included; do
    target=${included%%/*}
    [[ $included == */* && $target != "$folder" ]] || continue
    to=$(level "$target")
    if ((to < 0 || to >= from)); then
      echo "$file includes $included, which does not stand below $folder"
      found=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.l' -o -name '*.def' -o -name '*.in' \) | sort)
exit "$found"
