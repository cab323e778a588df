#!/usr/bin/env bash
# Renders tray-icon.svg into tray-icon.png (512 x 512, 8-bit RGBA) with the project's own
# SVG-to-PNG tool, built in the build folder given as first argument (default: build).
# Run it after changing the SVG and commit both files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${1:-$root/build}"
source "$root/scripts/env.sh"
cmake --build "$build" --target zelk_svg_to_png -j "$ZELK_JOBS" > /dev/null
"$build/bin/zelk_svg_to_png" "$here/tray-icon.svg" "$here/tray-icon.png" 512
/usr/bin/identify "$here/tray-icon.png"
