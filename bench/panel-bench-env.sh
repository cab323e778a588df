# Sourced by the control panel's benchmarks, after they set `root`: builds the given targets
# without sanitizers into the benchmarks' own folder (ZELK_BENCH_BUILD names another one, e.g.
# an existing Release build; it is used as it is), then gives the run private folders under
# `work` and an empty simulator state. Sets `build` and `work`.
source "$root/scripts/env.sh"
build="${ZELK_BENCH_BUILD:-$root/build-panel-bench}"
if [ -z "${ZELK_BENCH_BUILD:-}" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELK_SANITIZE=OFF -DZELK_BUILD_TESTS=OFF > "$build.configure.log" 2>&1 \
        || { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" --target "$@" -j "${ZELK_JOBS:-3}" > "$build.build.log" 2>&1 \
    || { tail -40 "$build.build.log"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.config/Zelk" "$work/runtime" "$work/sim"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
    ZELKQEL_SIM_HOME="$work/sim" ZELKQEL_BROADCAST_DIR="$work/runtime/zelkqel"
"$build/bin/qelsim" reset > /dev/null
