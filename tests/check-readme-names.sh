#!/usr/bin/env bash
# Checks that every program the README lists ("- `name`: ...") is a file the build made in
# the given folder (the build's bin), under exactly that name.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$1"
mapfile -t names < <(sed -n 's/^- `\([^`]*\)`: .*/\1/p' "$root/README.md")
[ ${#names[@]} -gt 0 ] || { echo "README.md lists no programs" >&2; exit 1; }
status=0
for name in "${names[@]}"; do
    if [ ! -f "$bin/$name" ]; then
        echo "README.md names \"$name\", which the build did not make in $bin" >&2
        status=1
    fi
done
exit $status
