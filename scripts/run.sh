#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job against the simulated unit:
# with arguments, the command-line program `zelkqel` with those arguments; without,
# what the simulated driver shows of the connected unit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build"
"$root/scripts/build.sh" "$build" -DZELK_BUILD_TESTS=OFF >/dev/null
bin="$build/bin"
# A user who never plugged a simulated unit gets the default one.
"$bin/qelsim" ensure-default
if [ $# -gt 0 ] && [ -x "$bin/zelkqel" ]; then
    exec "$bin/zelkqel" "$@"
fi
exec "$bin/qelsim" list
