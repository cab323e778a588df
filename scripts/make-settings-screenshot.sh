#!/usr/bin/env bash
# Makes docs/settings-page.png: the control panel's main window on its "Options" tab (the settings
# page), made as the README's other screenshot is.
# Usage: scripts/make-settings-screenshot.sh [build folder] [picture] (defaults: build, built when
# missing, and docs/settings-page.png).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec "$root/scripts/make-screenshot.sh" "${1:-$root/build}" "${2:-$root/docs/settings-page.png}" Options
