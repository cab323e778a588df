#!/usr/bin/env bash
# Runs a command on an X display of its own: starts Xvfb on a free display number (a taken
# number makes the server exit and the next is tried, so parallel runs never share one), with an
# authorisation cookie that only this run knows, exports DISPLAY and XAUTHORITY, runs the
# command and stops the server again. Exits with the command's status.
# With --desktop the server also runs what a user's session has: a window manager (openbox)
# and a system tray host (trayer), both up before the command starts.
#   tests/gui/run-with-xvfb.sh [--screen WxHxD] [--desktop] command [args...]
set -euo pipefail

screen="1280x1024x24"
desktop=0
while [ $# -gt 0 ]; do
    case "$1" in
        --screen) screen="$2"; shift 2 ;;
        --desktop) desktop=1; shift ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--screen WxHxD] [--desktop] command [args...]" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Listing a test program's tests shows no window: it needs no server.
for argument in "$@"; do
    [ "$argument" != "--gtest_list_tests" ] || exec "$@"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/zelk-xvfb-XXXXXX")"
server=""
helpers=()
# Whether a process of this run still runs (one that has ended but was not waited for yet does not).
running() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    stat="${stat##*) }"
    [ "${stat:0:1}" != Z ]
}
# Ends a process of this run within seconds: TERM, TERM again after a second (a busy server
# missed the first, and a run then waited without end), KILL after three; then waits for it.
stop() {
    local start=${EPOCHREALTIME/./} again=1
    kill -TERM "$1" 2>/dev/null || true
    while running "$1"; do
        local waited=$(( ${EPOCHREALTIME/./} - start ))
        if (( waited >= 3000000 )); then
            kill -KILL "$1" 2>/dev/null || true
            break
        fi
        if (( again && waited >= 1000000 )); then
            kill -TERM "$1" 2>/dev/null || true
            again=0
        fi
        sleep 0.05
    done
    wait "$1" 2>/dev/null || true
}
cleanup() {
    for helper in "${helpers[@]}"; do
        stop "$helper"
    done
    if [ -n "$server" ]; then
        stop "$server"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server reads every cookie of its file whatever display the entry names; the client's
# file gets the same cookie under the display number the server picks.
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
touch "$work/server" "$work/client"
xauth -q -f "$work/server" add :0 . "$cookie"

# A display number of its own, from a high range: display 0 is where the framework connects
# when DISPLAY is unset, so a short-lived test server there would be picked up (and then lost)
# by headless test programs. A number already taken makes Xvfb exit; then the next one is tried.
number=""
first=$(( 100 + RANDOM % 800 ))
for (( candidate = first; candidate < first + 50; candidate++ )); do
    exec {displayfd}<> <(:)
    Xvfb ":$candidate" -displayfd "$displayfd" -screen 0 "$screen" -nolisten tcp -auth "$work/server" \
         >"$work/xvfb.log" 2>&1 &
    server=$!
    # A read that times out keeps what it got of the line so far (a loaded machine can split
    # "123\n"): the pieces are joined, or a wrong display number would be taken.
    partial=""
    for (( tick = 0; tick < 150; tick++ )); do
        piece=""
        if read -r -t 0.1 piece <&"$displayfd"; then
            number="$partial$piece"
            break
        fi
        partial="$partial$piece"
        kill -0 "$server" 2>/dev/null || break
    done
    exec {displayfd}<&-
    [ -n "$number" ] && break
    stop "$server"
    server=""
done
if [ -z "$number" ]; then
    echo "run-with-xvfb: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$number"
export XAUTHORITY="$work/client"
# The framework reads every font file it finds before it draws its first text; with the many
# fonts that desktop packages bring, that takes seconds, and clicks made meanwhile are lost.
# Programs on the test display use the DejaVu fonts the packages install, which also keeps
# their text the same on every machine.
export JUCE_FONT_PATH="${JUCE_FONT_PATH:-/usr/share/fonts/truetype/dejavu}"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

# A settings daemon names the theme and the scale, as a desktop session does. Without one the
# framework asks gsettings and dconf in child processes, forked while the program under test
# may already run threads; under AddressSanitizer such a child can hang before it starts the
# command, and stays behind spinning.
if command -v xsettingsd >/dev/null && command -v dump_xsettings >/dev/null; then
    printf 'Net/ThemeName "Adwaita"\nGdk/WindowScalingFactor 1\n' >"$work/xsettings"
    xsettingsd --config="$work/xsettings" >"$work/xsettingsd.log" 2>&1 &
    settings=$!
    helpers+=("$settings")
    for (( tick = 0; tick < 500; tick++ )); do
        dump_xsettings >/dev/null 2>&1 && break
        kill -0 "$settings" 2>/dev/null || break
        sleep 0.02
    done
fi

# The window manager owns WM_S0 and the tray host _NET_SYSTEM_TRAY_S0 once they are up. Their
# own settings and caches go to the run's folder, not the user's.
# The tray host starts only once the window manager is up: a panel mapped while the window
# manager was still taking over the screen stayed unmapped (in about one start in six on a busy
# machine), so the work area kept the whole screen and nothing could dock where a user sees it.
if [ "$desktop" = 1 ]; then
    mkdir -p "$work/desktop"
    XDG_CONFIG_HOME="$work/desktop" XDG_CACHE_HOME="$work/desktop" XDG_DATA_HOME="$work/desktop" \
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
    helpers+=($!)
    for (( tick = 0; tick < 600; tick++ )); do
        owners="$("$here/selection-owner.py" WM_S0 2>/dev/null || true)"
        [ -n "$owners" ] && ! grep -qx 0 <<<"$owners" && break
        kill -0 "${helpers[-1]}" 2>/dev/null || break
        sleep 0.05
    done
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true --SetPartialStrut true \
           --transparent false >"$work/trayer.log" 2>&1 &
    helpers+=($!)
    up=0
    for (( tick = 0; tick < 600; tick++ )); do
        owners="$("$here/selection-owner.py" WM_S0 _NET_SYSTEM_TRAY_S0 2>/dev/null || true)"
        if [ -n "$owners" ] && ! grep -qx 0 <<<"$owners"; then
            up=1
            break
        fi
        for helper in "${helpers[@]}"; do
            kill -0 "$helper" 2>/dev/null || break 2
        done
        sleep 0.05
    done
    if [ "$up" != 1 ]; then
        echo "run-with-xvfb: the window manager or the tray host did not start:" >&2
        cat "$work/openbox.log" "$work/trayer.log" >&2
        exit 1
    fi
    export ZELK_TEST_DESKTOP="openbox trayer"
fi

status=0
"$@" || status=$?
exit "$status"
