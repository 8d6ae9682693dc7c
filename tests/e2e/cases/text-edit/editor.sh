#!/bin/sh
# Replaces the edited text with a program of its own.
printf '%s\n' "41 42 SWAP ." > "$1"
