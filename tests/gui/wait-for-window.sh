#!/usr/bin/env bash
# Prints the id of the first visible window of a process whose title matches a pattern, once
# it is there (at most 30 s); exits 1 with a message when it does not appear.
#   tests/gui/wait-for-window.sh PID TITLE-PATTERN
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 PID TITLE-PATTERN" >&2; exit 2; }
for _ in $(seq 1 300); do
    window=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ]; then
        echo "$window"
        exit 0
    fi
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
done
echo "The window \"$2\" did not appear" >&2
exit 1
