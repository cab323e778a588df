#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job against the simulated unit:
# without arguments the control panel (the default simulated unit is plugged for a user who
# never set one up); with arguments the command-line program `zelkqel` with those arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Packages and build come first, so the advice below (xvfb-run) works on a fresh machine.
"$root/scripts/install-deps.sh"
build="$root/build"
"$root/scripts/build.sh" "$build" -DZELK_BUILD_TESTS=OFF >/dev/null
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
    echo "No display for the control panel; run it under Xvfb with: xvfb-run -a ./scripts/run.sh" >&2
    exit 1
fi
bin="$build/bin"
# A user who never plugged a simulated unit gets the default one.
"$bin/qelsim" ensure-default
if [ $# -gt 0 ]; then
    exec "$bin/zelkqel" "$@"
fi
exec "$bin/Zelk QEL Control Panel"
