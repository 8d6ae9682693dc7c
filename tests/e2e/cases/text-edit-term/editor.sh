#!/bin/sh
# Edits until a signal ends it. Meanwhile a watcher waits for the
# interpreter to end, however long that takes, tells whether the edited
# file outlived it, and at last ends the editor if nothing else did.
interpreter=$PPID
(
  while kill -0 "$interpreter" 2>/dev/null && ! grep -q '^State:[[:space:]]*Z' "/proc/$interpreter/status" 2>/dev/null; do
    sleep 0.05
  done
  if [ -e "$1" ]; then echo "file left behind"; rm -f "$1"; else echo "file removed"; fi
  kill $$ 2>/dev/null
) &
echo editing >&2
exec sleep infinity
