#!/bin/sh
# Edits until a signal ends it. Meanwhile a watcher tells whether the
# edited file outlives the interpreter, and at last ends the editor if
# nothing else did.
(
  i=0
  while [ -e "$1" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  if [ -e "$1" ]; then echo "file left behind"; rm -f "$1"; else echo "file removed"; fi
  kill $$ 2>/dev/null
) &
echo editing >&2
exec sleep 30
