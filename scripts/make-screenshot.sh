#!/usr/bin/env bash
# Makes a README screenshot of the control panel's main window: the program runs on an X server
# of its own against the default simulated unit, with a private home, settings and runtime
# folder, meter signals of different levels on its channels so the channels tab shows moving
# meters, opens on the given tab, and the window is captured with ImageMagick's import.
# Usage: scripts/make-screenshot.sh [build folder] [picture] [tab] (defaults: build, built when
# missing, docs/main-window.png and "Channels").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
if [ ! -x "$build/bin/Zelk QEL Control Panel" ]; then
    "$root/scripts/build.sh" "$build" -DZELK_BUILD_TESTS=OFF >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.config/Zelk" "$work/runtime" "$work/sim"
chmod 700 "$work/runtime"
# The unit panel opens on the remembered tab; the log folder is shown as a user would have it.
cat > "$work/home/.config/Zelk/ZelkQELControlPanel.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Settings">
    <Settings SelectedTab="${3:-Channels}" DiagnosticLoggingDirectory="/home/user/Documents/Zelk QEL Control Panel"/>
  </VALUE>
</PROPERTIES>
XML
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
    ZELKQEL_SIM_HOME="$work/sim" ZELKQEL_BROADCAST_DIR="$work/runtime/zelkqel" ASAN_OPTIONS=detect_leaks=0
out="${2:-$root/docs/main-window.png}"
"$build/bin/qelsim" reset >/dev/null
for channel in 0 1 2 3; do
    "$build/bin/qelsim" meter 0 in "$channel" "0.$(( 9 - 2 * channel ))" 0.2 >/dev/null
done
"$build/bin/qelsim" meter 0 out 0 0.5 0.3 >/dev/null
"$build/bin/qelsim" meter 0 out 1 0.2 0.3 >/dev/null
export ZELK_WAIT_FOR_WINDOW="$root/tests/gui/wait-for-window.sh" ZELK_SCREENSHOT_BIN="$build/bin" ZELK_SCREENSHOT_OUT="$out"
mkdir -p "$(dirname "$out")"
"$root/tests/gui/run-with-xvfb.sh" bash -c '
    set -euo pipefail
    "$ZELK_SCREENSHOT_BIN/Zelk QEL Control Panel" >/dev/null 2>&1 &
    pid=$!
    window=$("$ZELK_WAIT_FOR_WINDOW" "$pid" "^Bench QEL$") || { kill "$pid"; exit 1; }
    xdotool windowfocus --sync "$window"
    sleep 3 # let the window finish painting, the module read its registers and the rows their first readings
    /usr/bin/import -window "$window" "$ZELK_SCREENSHOT_OUT"
    kill -TERM "$pid"
    wait "$pid"
'
echo "Wrote $out"
