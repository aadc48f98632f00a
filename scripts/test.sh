#!/usr/bin/env bash
# Sets up the machine, builds everything twice and runs every test of both
# builds through CTest: once with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-test, with the benchmarks), once as the
# optimised Release build the programs ship in (build-release).  Both suites
# run even when the first fails; the exit status says whether both passed.
# MAIL_LONG_TESTS=1 makes the randomized and kill tests run longer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAIL_SANITIZE=ON -DMAIL_BENCH=ON "${launcher[@]}"
cmake --build build-test
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAIL_TESTS=ON -DMAIL_BENCH=OFF "${launcher[@]}"
cmake --build build-release
status=0
echo "== Tests of the sanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-test --output-on-failure -j2 || status=1
echo "== Tests of the Release build"
ctest --test-dir build-release --output-on-failure -j2 || status=1
exit $status
