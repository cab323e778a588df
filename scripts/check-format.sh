#!/usr/bin/env bash
# Checks that every C++ source and header of the project is laid out as .clang-format says;
# prints the files that are not and exits 1. scripts/check-format.sh --fix lays them out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/install-deps.sh installs it)" >&2; exit 2; }

folders=(bench command_line control_panel device installer_cleanup interface_library platform simulated_driver tests)
mapfile -d '' files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)

if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi

unformatted="$(clang-format --dry-run "${files[@]}" 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)"
if [ -n "$unformatted" ]; then
    echo "Not laid out as .clang-format says (scripts/check-format.sh --fix):"
    sed 's/^/  /' <<<"$unformatted"
    exit 1
fi
echo "${#files[@]} files laid out as .clang-format says"
