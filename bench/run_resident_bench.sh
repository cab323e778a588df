#!/usr/bin/env bash
# Idle cost of the control panel left resident in the tray: main window closed, tray icon on,
# the simulated default unit connected and nothing asked of the driver. Runs on a private Xvfb
# with a window manager and a tray host, as a user's desktop has (run-with-xvfb.sh --desktop), and prints
# for each of two windows of time:
#   fresh start     the window closed after the program started;
#   outside change  then another program changed a control of the unit (a zelkqel command,
#                   which the control panel is told of and rebuilds its session for);
#   minimised       then the window shown again (a second start of the program brings it back)
#                   and minimised by the window manager: it is to cost what the tray costs;
# one line each for:
#   floor    an idle minimal process (sleep), measured the same way at the same time;
#   program  the control panel program;
# with the CPU time per second of wall time (one core = 100 %) and the wake-ups per second (the
# context switches, voluntary and not, of all its threads over the window), then the program's
# threads that woke, the driver calls it made and whether its main window was on screen. Builds the project without sanitizers into its own folder first
# (ZELK_BENCH_BUILD names another one, e.g. an existing Release build).
# Usage: bench/run_resident_bench.sh [seconds] (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
source "$root/bench/panel-bench-env.sh" qelsim ZelkQELControlPanel zelkqelapi zelkqel ZelkQELInterface
cat > "$XDG_CONFIG_HOME/Zelk/ZelkQELControlPanel.xml" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="Settings">
    <Settings ShowTrayIcon="1"/>
  </VALUE>
</PROPERTIES>
EOF

export ZELK_WAIT_FOR_WINDOW="$root/tests/gui/wait-for-window.sh" ZELK_BENCH_BIN="$build/bin" ZELK_BENCH_SECONDS="$seconds" ZELK_BENCH_WORK="$work"
"$root/tests/gui/run-with-xvfb.sh" --desktop bash -c '
    set -euo pipefail
    cd "$ZELK_BENCH_WORK"
    helpers=()
    cleanup() { for p in "${helpers[@]}"; do kill "$p" 2> /dev/null || true; wait "$p" 2> /dev/null || true; done; }
    trap cleanup EXIT
    sleep 100000 &
    floor=$!
    helpers+=($floor)

    "$ZELK_BENCH_BIN/Zelk QEL Control Panel" > program.log 2>&1 &
    pid=$!
    helpers+=($pid)
    window=$("$ZELK_WAIT_FOR_WINDOW" "$pid" "^Bench QEL$")
    sleep 3 # start-up work (module register reads, firmware check) is not idle time
    # The close button of the window manager, through its key (openbox: Alt+F4), until it closes.
    open() { xdotool search --all --onlyvisible --pid "$pid" --name "^Bench QEL$" > /dev/null 2>&1; }
    for _ in $(seq 1 10); do
        open || break
        xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
        xdotool key --clearmodifiers alt+F4
        for _ in $(seq 1 20); do open || break; sleep 0.1; done
    done
    if open; then
        echo "run_resident_bench: the main window did not close" >&2
        exit 1
    fi
    kill -0 "$pid" || { echo "run_resident_bench: the program ended when its window closed" >&2; wait "$pid" || echo "status $?"; cat program.log; exit 1; }
    sleep 3 # the closed window'"'"'s last repaints and timers

    # utime and stime, the 14th and 15th fields, counted after the name in parentheses (which has blanks)
    ticks() { sed "s/.*) //" "/proc/$1/stat" | awk "{ print \$12 + \$13 }"; }
    # One line per thread: id, context switches (voluntary and not), name.
    threads() {
        for task in /proc/$1/task/*; do
            printf "%s %s %s\n" "${task##*/}" \
                "$(awk "/^(non)?voluntary_ctxt_switches/ { n += \$2 } END { print n }" "$task/status" 2> /dev/null || echo 0)" \
                "$(tr " " _ < "$task/comm" 2> /dev/null || echo gone)"
        done
    }
    hz=$(getconf CLK_TCK)
    measure() { # heading
        "$ZELK_BENCH_BIN/qelsim" journal clear > /dev/null
        f0=$(ticks "$floor"); p0=$(ticks "$pid")
        threads "$floor" > floor.0; threads "$pid" > program.0
        n0=$(date +%s%N)
        sleep "$ZELK_BENCH_SECONDS"
        f1=$(ticks "$floor"); p1=$(ticks "$pid")
        threads "$floor" > floor.1; threads "$pid" > program.1
        n1=$(date +%s%N)
        kill -0 "$pid" || { echo "run_resident_bench: the program ended during the measurement" >&2; exit 1; }
        calls=$("$ZELK_BENCH_BIN/qelsim" journal | grep -c "^$pid " || true)
        shown=closed
        open && shown="on screen"
        xprop -id "${window:-0}" WM_STATE 2> /dev/null | grep -q "Iconic" && shown=minimised

        report() { # label ticks0 ticks1 snapshot0 snapshot1 [show threads]
            awk -v label="$1" -v t0="$2" -v t1="$3" -v n0="$n0" -v n1="$n1" -v hz="$hz" -v show="${6:-0}" "
                FNR == NR { before[\$1] = \$2; next }
                { woke = \$2 - before[\$1]; total += woke; if (woke > 0) per[\$3] += woke }
                END {
                    wall = (n1 - n0) / 1e9
                    printf \"%-8s %.1f s wall, CPU %.3f %% of one core, %.2f wake-ups/s\\n\", label \":\", wall, 100 * (t1 - t0) / hz / wall, total / wall
                    if (show) for (name in per) printf \"         thread %-18s %.2f wake-ups/s\\n\", name, per[name] / wall
                }" "$4" "$5"
        }
        echo "$1:"
        report floor "$f0" "$f1" floor.0 floor.1
        report program "$p0" "$p1" program.0 program.1 1
        echo "         driver calls $calls, main window $shown"
    }
    measure "fresh start"

    # Another program changes a control of the unit and tells the control panel, which reads the
    # unit again; then the same idle window of time.
    "$ZELK_BENCH_BIN/zelkqel" mic --slot=1 --input=1 --gain=10 > change.log 2>&1 || true
    grep -q "gain to 10x" change.log || { echo "run_resident_bench: the outside change failed" >&2; cat change.log >&2; exit 1; }
    sleep 3 # the rebuild after the change and its module reads are not idle time
    measure "outside change"

    # A second start shows the window of the program running; the window manager minimises it.
    "$ZELK_BENCH_BIN/Zelk QEL Control Panel" > second.log 2>&1 || true
    window=$("$ZELK_WAIT_FOR_WINDOW" "$pid" "^Bench QEL$")
    sleep 3 # the new window'"'"'s first reads and repaints
    xdotool windowminimize --sync "$window"
    sleep 3 # the minimised window'"'"'s last repaints
    measure "minimised"
    kill -TERM "$pid"
    wait "$pid" || true
'
