#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
source "$root/scripts/env.sh"
build="$root/build-test"
"$root/scripts/build.sh" "$build" -DZELK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Many tests wait on other programs, X servers and the simulated unit rather than compute, so
# twice as many run at once as there are build jobs (ZELK_TEST_JOBS sets another number).
ctest --test-dir "$build" --output-on-failure -j "${ZELK_TEST_JOBS:-$((ZELK_JOBS * 2))}" --timeout 300
