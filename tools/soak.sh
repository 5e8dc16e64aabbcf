#!/bin/sh
# Runs the Wine part of the suite many times, each run in a new Wine prefix
# with its own server, several loops at once: a crash that shows once in
# dozens of runs (a fresh prefix, a busy machine) needs that many.  Build
# first (tools/build.sh).  Prints the runs, the failed runs, those among them
# with a crash, and the machine's load over the runs; keeps the CTest output
# of every failed run in SOAK_LOGS, and core dumps wherever the system's core
# pattern puts them (core limit raised here).
#   sh tools/soak.sh [runs [loops]]
#   SOAK_PREFIX: prefix paths start with it (default /tmp/soak-pfx)
#   SOAK_LOGS:   folder of the logs (default /tmp/soak-logs)
#   SOAK_JOBS:   CTest's -j per run (default nproc)
root=$(cd "$(dirname "$0")/.." && pwd)
: "${BUILD_DIR:=$root/build/mingw}"
runs=${1:-200}
loops=${2:-3}
: "${SOAK_PREFIX:=/tmp/soak-pfx}"
: "${SOAK_LOGS:=/tmp/soak-logs}"
: "${SOAK_JOBS:=$(nproc)}"
mkdir -p "$SOAK_LOGS"
ulimit -c unlimited 2>/dev/null || true

# One run: a new prefix, the tests, the prefix gone.  Prints "pass" or
# "FAIL", and the load average when it began.
soak_run() {
  n=$1
  export WINEPREFIX="$SOAK_PREFIX-$n"
  rm -rf "$WINEPREFIX"
  log="$SOAK_LOGS/run-$n.log"
  load=$(cut -d' ' -f1 /proc/loadavg)
  (
    . "$root/tools/wine-env.sh"
    wine_prefix_ready
    wine_server_start
    cd "$BUILD_DIR" && ctest --output-on-failure -j"$SOAK_JOBS" --timeout 300
    rc=$?
    wine_server_stop
    exit $rc
  ) >"$log" 2>&1
  rc=$?
  rm -rf "$WINEPREFIX"
  if [ $rc -eq 0 ]; then rm -f "$log"; echo "pass $load"; else echo "FAIL $load"; fi
}

# Loop i takes runs i, i + loops, ...; one line per run into its tally.
soak_loop() {
  i=$1
  n=$i
  while [ "$n" -le "$runs" ]; do
    outcome=$(soak_run "$n")
    echo "$n $outcome" >>"$SOAK_LOGS/tally-$i"
    n=$((n + loops))
  done
}

rm -f "$SOAK_LOGS"/tally-* "$SOAK_LOGS"/run-*.log
i=1
while [ $i -le "$loops" ]; do
  soak_loop $i &
  i=$((i + 1))
done
wait
done_runs=$(cat "$SOAK_LOGS"/tally-* | wc -l)
failed=$(cat "$SOAK_LOGS"/tally-* | grep -c FAIL)
crashed=$(grep -liE 'segmentation fault|SEGFAULT|unhandled|exception' "$SOAK_LOGS"/run-*.log 2>/dev/null | wc -l)
loads=$(cat "$SOAK_LOGS"/tally-* | cut -d' ' -f3 | sort -n)
echo "runs: $done_runs  failed: $failed  crashed: $crashed  load average at the starts:" \
  "$(echo "$loads" | head -1) to $(echo "$loads" | tail -1)  (logs: $SOAK_LOGS)"
[ "$failed" -eq 0 ]
