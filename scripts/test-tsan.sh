#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build-tsan and runs every test there (arguments
# go to ctest, e.g. -R Session). Several times slower than ./scripts/test.sh, so not part of CI.
# Every report, also one from a program that a test starts, goes to a file of its own; the run
# fails when there is any, and shows them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
source "$root/scripts/env.sh"
build="$root/build-tsan"
"$root/scripts/build.sh" "$build" -DZELK_TSAN=ON -DZELK_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
reports="$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1} log_path=$reports/report"
status=0
ctest --test-dir "$build" --output-on-failure -j "${ZELK_TEST_JOBS:-$ZELK_JOBS}" --timeout 600 "$@" || status=$?
if compgen -G "$reports/report.*" > /dev/null; then
    cat "$reports"/report.*
    echo "ThreadSanitizer reported $(ls "$reports" | wc -l) time(s); the reports are in $reports" >&2
    status=1
fi
exit $status
