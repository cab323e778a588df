#!/usr/bin/env bash
# Idle cost of the control panel showing the channels tab of the simulated default unit, under
# Xvfb, against a floor that makes the same driver requests at the same rates and draws nothing.
# Builds the project without sanitizers into its own folder, then prints one line each for:
#   floor    channels_tab_bench floor: the meter reads on the 50 ms heartbeat and the QEL-C
#            module's status reads at its panel's rate (which go on whichever tab is in front),
#            nothing drawn;
#   tab      channels_tab_bench panel: the channels tab alone in a window, polled the same way;
#   program  the control panel program itself, its unit panel on the "Channels" tab;
# with the CPU time per second of wall time (one core = 100 %) and the driver requests per
# second that the simulated driver's journal recorded for that process (meter reads and
# status reads apart; any other request is listed under the program's line). The program's
# figure less the floor's is the control panel's own cost.
# ZELK_BENCH_BUILD names another build folder without sanitizers, e.g. an existing Release build.
# Usage: bench/run_channels_tab_bench.sh [seconds] (default 30)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
source "$root/bench/panel-bench-env.sh" channels_tab_bench qelsim ZelkQELControlPanel zelkqelapi

for mode in floor panel; do
    "$root/tests/gui/run-with-xvfb.sh" "$build/bin/channels_tab_bench" "$mode" "$seconds" | sed 's/^panel:/tab:  /'
done

export ZELK_WAIT_FOR_WINDOW="$root/tests/gui/wait-for-window.sh" ZELK_BENCH_BIN="$build/bin" ZELK_BENCH_SECONDS="$seconds" ZELK_BENCH_JOURNAL="$work/journal.txt"
"$root/tests/gui/run-with-xvfb.sh" bash -c '
    set -euo pipefail
    "$ZELK_BENCH_BIN/Zelk QEL Control Panel" > /dev/null 2>&1 &
    pid=$!
    window=$("$ZELK_WAIT_FOR_WINDOW" "$pid" "^Bench QEL$") || { kill "$pid"; exit 1; }
    sleep 5 # start-up work (module register reads, firmware check) is not idle time
    # utime and stime, the 14th and 15th fields, counted after the name in parentheses (which has blanks)
    ticks() { sed "s/.*) //" "/proc/$pid/stat" | awk "{ print \$12 + \$13 }"; }
    "$ZELK_BENCH_BIN/qelsim" journal clear > /dev/null
    start_ticks=$(ticks)
    start_ns=$(date +%s%N)
    sleep "$ZELK_BENCH_SECONDS"
    end_ticks=$(ticks)
    end_ns=$(date +%s%N)
    "$ZELK_BENCH_BIN/qelsim" journal > "$ZELK_BENCH_JOURNAL"
    kill -TERM "$pid"
    wait "$pid" || true
    awk -v pid="$pid" -v t0="$start_ticks" -v t1="$end_ticks" -v n0="$start_ns" -v n1="$end_ns" \
        -v hz="$(getconf CLK_TCK)" "
        \$1 == pid && \$2 ~ /^AudioControlRequest/ {
            all++
            if (\$0 ~ /unitId=0xa1 selector=0xa[0-3] /) meter++
            else if (\$0 ~ /unitId=0xa4 selector=0x(03|83) /) status++
            else { match(\$0, /unitId=0x[0-9a-f]+ selector=0x[0-9a-f]+/); other[substr(\$0, RSTART, RLENGTH)]++ }
        }
        END {
            wall = (n1 - n0) / 1e9
            printf \"program: %.1f s wall, CPU %.2f %% of one core, %.1f driver requests/s (%.1f meter reads/s, %.1f QEL-C status reads/s)\\n\",
                   wall, 100 * (t1 - t0) / hz / wall, all / wall, meter / wall, status / wall
            for (o in other) printf \"         other requests: %s %.1f/s\\n\", o, other[o] / wall
        }" "$ZELK_BENCH_JOURNAL"
'
