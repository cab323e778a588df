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
# As many tests at once as build jobs (ZELK_TEST_JOBS sets another number): twice as many
# saved time on two cores, but on eight the firmware update in the real program then ran past
# its time limits.
ctest --test-dir "$build" --output-on-failure -j "${ZELK_TEST_JOBS:-$ZELK_JOBS}" --timeout 300
