#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer; Debian packages clang and libclang-rt-14-dev)
# in build-fuzz/ and runs one target, or all of them one after the other,
# for the given number of seconds each, in one process on one core.
#   scripts/fuzz.sh TARGET SECONDS     e.g. scripts/fuzz.sh fuzz_control 600
#   scripts/fuzz.sh all SECONDS
# The seed corpus fuzz/corpus/TARGET/ is copied into build-fuzz/corpus/TARGET/,
# which collects what the runs find; crashes land in build-fuzz/findings/.
# What a run found is folded into the seed corpus, kept small (only inputs
# that reach new code), with
#   $PWD/build-fuzz/TARGET -merge=1 -use_counters=0 $PWD/fuzz/corpus/TARGET $PWD/build-fuzz/corpus/TARGET
# Paths given to a target are absolute: some targets change their current
# directory.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET|all SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
command -v clang++ >/dev/null || { echo "clang++ is needed (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD/..} CCACHE_DIR=${CCACHE_DIR:-$PWD/../.ccache}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DMAIL_FUZZ=ON -DMAIL_TESTS=OFF -DMAIL_BENCH=OFF "${launcher[@]}" >/dev/null

if [ "$target" = all ]; then
  targets=$(cd fuzz && ls fuzz_*.cc | sed 's/\.cc$//')
else
  targets=$target
fi
# shellcheck disable=SC2086
cmake --build build-fuzz -j2 --target $targets

status=0
for t in $targets; do
  corpus=$PWD/build-fuzz/corpus/$t
  mkdir -p "$corpus" build-fuzz/findings/$t
  [ -d fuzz/corpus/$t ] && cp -n fuzz/corpus/$t/* "$corpus"/ 2>/dev/null || true
  dict=()
  [ -f fuzz/$t.dict ] && dict=(-dict="$PWD/fuzz/$t.dict")
  echo "== $t for $seconds s"
  ./build-fuzz/$t "$corpus" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=10 -max_len=65536 -print_final_stats=1 -artifact_prefix="$PWD/build-fuzz/findings/$t/" \
      >build-fuzz/$t.log 2>&1 || status=1
  grep -E '^(#[0-9]+.*(DONE|pulse)|stat::|==[0-9]+==ERROR|SUMMARY)' build-fuzz/$t.log | tail -12 || true
done
exit $status
