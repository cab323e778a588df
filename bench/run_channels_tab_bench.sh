#!/usr/bin/env bash
# Builds the project without sanitizers into its own folder and measures the channels tab of
# the simulated default unit idle under Xvfb against the floor: bench/run_channels_tab_bench.sh [seconds] (default 30).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="$root/build-panel-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELK_SANITIZE=OFF -DZELK_BUILD_TESTS=OFF > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target channels_tab_bench qelsim -j "${ZELK_JOBS:-3}"
sim="$(mktemp -d)"
trap 'rm -rf "$sim"' EXIT
export ZELKQEL_SIM_HOME="$sim"
"$build/bin/qelsim" reset > /dev/null
for mode in floor panel; do
    "$root/tests/gui/run-with-xvfb.sh" "$build/bin/channels_tab_bench" "$mode" "${1:-30}"
done
