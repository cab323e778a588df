#!/usr/bin/env bash
# Configures and builds the project into the folder given as first argument (default: build).
# Further arguments go to CMake's configure step, e.g. -DZELK_SANITIZE=ON.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" "$@" > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$ZELK_JOBS"
