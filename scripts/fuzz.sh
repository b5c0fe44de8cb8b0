#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz into build-fuzz/ (clang's libFuzzer with the address and
# undefined-behaviour sanitizers) and runs them.
#   scripts/fuzz.sh                 the quick check of ./test.sh: every target over its seed
#                                   corpus, and a few thousand generated inputs for the targets
#                                   in GENERATED; a crash, a hang or a fault fails it
#   scripts/fuzz.sh TARGET SECONDS  one target (expr, command, table) fuzzed for that long; what
#                                   it learns is kept in build-fuzz/corpus/TARGET, a crash is
#                                   written to build-fuzz/artifacts/
# Extra libFuzzer flags may follow SECONDS (-fork=4, -max_len=8192, …).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

# Targets that also run generated inputs in the quick check (a target whose findings are not
# fixed yet may be left to its seeds here for a while).
GENERATED=${GENERATED:-"expr command table"}
RUNS=${FUZZ_RUNS:-3000}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DFUZZ=1 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build build-fuzz -j "$JOBS" >/dev/null

bin=build-fuzz/tests/fuzz
mkdir -p build-fuzz/artifacts
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
common=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=0)

if [ $# -ge 2 ]; then
  target=$1 seconds=$2
  shift 2
  mkdir -p "build-fuzz/corpus/$target"
  max_len=4096
  [ "$target" = table ] && max_len=65536
  exec "$bin/fuzz_$target" "${common[@]}" -max_len="$max_len" -max_total_time="$seconds" "$@" \
    "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target"
fi

status=0
for target in expr command table; do
  work=$(mktemp -d)
  log=build-fuzz/fuzz_$target.log
  runs=0
  [[ " $GENERATED " == *" $target "* ]] && runs=$RUNS
  # Seeds longer than max_len would be cut: the table seeds are whole tables.
  max_len=512
  [ "$target" = table ] && max_len=32768
  # New inputs go to the first folder, a scratch one: the seeds in the tree stay as they are.
  if "$bin/fuzz_$target" "${common[@]}" -runs="$runs" -seed=1 -max_len="$max_len" "$work" \
       "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "fuzz_$target: seeds and $runs generated inputs passed"
  else
    echo "fuzz_$target: FAILED (build-fuzz/artifacts/ holds the input; log $log)"
    grep -E "ERROR|SUMMARY|fuzz fault|runtime error|Test unit written" "$log" | head -20 || true
    status=1
  fi
  rm -rf "$work"
done
exit $status
