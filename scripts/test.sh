#!/usr/bin/env bash
# The tests of `make test`, once the release build is done: the release tests
# run while the sanitizer build compiles (much of their time is spent waiting
# on timers and windows, which the compiler fills), then the sanitizer tests.
# The release tests' report is held back until the build is done so that the
# output reads in order.
set -uo pipefail
jobs=${1:-$(nproc)}
cd "$(dirname "$0")/.."

report=build/release-tests.log
(cd build && ctest --output-on-failure -j "$jobs" > release-tests.log 2>&1; echo $? > release-tests.status) &
release_pid=$!

make --no-print-directory build-asan JOBS="$jobs"
asan_build=$?

wait "$release_pid"
echo "== Release tests"
cat "$report"
release_status=$(cat build/release-tests.status 2>/dev/null || echo 1)
if [ "$asan_build" -ne 0 ]; then
  echo "The sanitizer build failed." >&2
  exit "$asan_build"
fi

echo "== Sanitizer tests (AddressSanitizer, UndefinedBehaviorSanitizer; one test per suite)"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/../scripts/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
asan_status=$?

if [ "$release_status" -ne 0 ]; then
  echo "Release tests failed: see the report above." >&2
  exit "$release_status"
fi
exit "$asan_status"
