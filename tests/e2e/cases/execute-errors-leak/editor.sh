#!/bin/sh
# Replaces the edited text with a program that fails as it runs.
printf '%s\n' "1 (1 2) (1 2 3) + 5 ." > "$1"
