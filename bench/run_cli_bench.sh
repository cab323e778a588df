#!/usr/bin/env bash
# Builds the project without sanitizers into its own folder and runs the command-line
# benchmark: bench/run_cli_bench.sh [runs] (default 50). One line per command (mic, device,
# help), each with the floor's figures beside it from the same run: wall time, CPU time and
# page faults per run, and the driver calls that both made.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="$root/build-cli-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELK_SANITIZE=OFF -DZELK_BUILD_TESTS=OFF > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target cli_bench -j "$ZELK_JOBS"
"$build/bin/cli_bench" "${1:-50}"
