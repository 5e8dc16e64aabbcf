#!/bin/sh
# The native sanitizer lane: builds the codec as 32-bit Linux code with
# AddressSanitizer and UBSan (clang), runs its tests (the seed corpus and the
# regression inputs through every fuzz target), then runs each fuzz target
# for a bounded time with a fixed seed.  Any finding fails the script.
#
#   NATIVE_BUILD_DIR  build tree (default: $BUILD_DIR-native, or build/native)
#   FUZZ_SECONDS      time per fuzz target (default 60; 0 skips fuzzing)
#   FUZZ_RUNS         executions per fuzz target in place of a time, for
#                     measuring the rate: the seconds are then the wall time
#   FUZZ_TARGETS      targets to run (default: all)
#   FUZZ_JOBS         targets run at the same time (default: the core count)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "$NATIVE_BUILD_DIR" ]; then
  if [ -n "$BUILD_DIR" ]; then NATIVE_BUILD_DIR="$BUILD_DIR-native"; else NATIVE_BUILD_DIR="$root/build/native"; fi
fi
: "${FUZZ_SECONDS:=60}"
: "${FUZZ_JOBS:=$(nproc)}"

cmake -S "$root" -B "$NATIVE_BUILD_DIR" -DSUNRAS_NATIVE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$NATIVE_BUILD_DIR" -j"$(nproc)" -- --no-print-directory
(cd "$NATIVE_BUILD_DIR" && ctest --output-on-failure -j"$(nproc)" --timeout 300)

[ -n "$FUZZ_RUNS" ] || [ "$FUZZ_SECONDS" -gt 0 ] || exit 0
if [ -n "$FUZZ_RUNS" ]; then bound="-runs=$FUZZ_RUNS"; else bound="-max_total_time=$FUZZ_SECONDS"; fi
if [ -z "$FUZZ_TARGETS" ]; then
  FUZZ_TARGETS=$(cd "$NATIVE_BUILD_DIR/bin" && ls fuzz_* | sed 's/^fuzz_//')
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One target: a copy of its seed corpus (the repository stays as it is),
# a fixed seed, a bounded time.
fuzz_one() {
  t=$1
  bin="$NATIVE_BUILD_DIR/bin/fuzz_$t"
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp "$root/fuzz/corpus/$t/"* "$work/$t/corpus/" 2>/dev/null || true
  set +e
  date +%s.%N >"$work/$t/start"
  "$bin" "$bound" -seed=1 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" "$work/$t/corpus" \
    >"$work/$t/log" 2>&1
  echo $? >"$work/$t/rc"
  date +%s.%N >"$work/$t/end"
  set -e
}

running=0
for t in $FUZZ_TARGETS; do
  [ -x "$NATIVE_BUILD_DIR/bin/fuzz_$t" ] || { echo "native-test: no fuzz target $t"; exit 1; }
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$FUZZ_JOBS" ]; then wait; running=0; fi
done
wait

failed=0
for t in $FUZZ_TARGETS; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$t/log")
  rc=$(cat "$work/$t/rc")
  seconds=$FUZZ_SECONDS
  if [ -n "$FUZZ_RUNS" ]; then
    # libFuzzer's own rate counts whole seconds: too coarse for a short run.
    seconds=$(awk -v a="$(cat "$work/$t/start")" -v b="$(cat "$work/$t/end")" 'BEGIN { printf "%.1f", b - a }')
    rate=$(awk -v n="${runs:-0}" -v a="$(cat "$work/$t/start")" -v b="$(cat "$work/$t/end")" 'BEGIN { printf "%d", n / (b - a) }')
  fi
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s (${rate:-?}/s), no finding"
  else
    failed=1
    echo "fuzz $t: FINDING after ${runs:-?} executions (exit $rc)"
    tail -n 60 "$work/$t/log"
    keep="$NATIVE_BUILD_DIR/findings/$t"
    mkdir -p "$keep"
    for a in "$work/$t/artifacts/"*; do
      [ -f "$a" ] || continue
      cp "$a" "$keep/"
      echo "fuzz $t: input kept as $keep/$(basename "$a"); add it to fuzz/regressions/$t/ with the fix"
    done
  fi
done
exit $failed
