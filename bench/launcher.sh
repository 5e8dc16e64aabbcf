#!/bin/sh
# The launcher benchmark, run by hand (not in CI): whole-process time of
# `tools/bin/rasconv info samples/sample.ras`, medians of RUNS (5), on a
# scratch Wine prefix of its own (BENCH_DIR/wine-launcher, default
# build/bench), so that no other run's server is touched:
#   cold           no server running for the prefix (stopped before each run)
#   warm, idle     the server the last run left, two seconds after that run
#                  (Wine's desktop process has ended by then)
#   warm, in turn  runs back to back, as a loop over files makes them
# and, beside the warm ones, `wine rasconv.exe info` run directly on the
# warm server: what the launcher adds.  The prefix's server is stopped at the
# end.
set -e
. "$(dirname "$0")/../tools/prepare.sh"
RUNS=${RUNS:-5}
: "${BENCH_DIR:=$root/build/bench}"
mkdir -p "$BENCH_DIR"
WINEPREFIX=$BENCH_DIR/wine-launcher
export WINEPREFIX
wine_prefix_ready
trap wine_server_stop EXIT
cd "$root"
info="tools/bin/rasconv info samples/sample.ras"

# median LABEL PREPARE COMMAND: one row, the median of RUNS runs of COMMAND,
# each after PREPARE.
median() {
  hyperfine --style none --runs "$RUNS" --warmup 1 --prepare "$2" \
    --export-json "$BENCH_DIR/launcher.json" "$3" >/dev/null
  /usr/bin/python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("| %s | %.3f | %.3f | %.3f |" % (sys.argv[2], r["median"], r["min"], r["max"]))' \
    "$BENCH_DIR/launcher.json" "$1"
}

echo "| rasconv info, whole process | median s | min s | max s |"
echo "|---|---|---|---|"
median "launcher, cold" "sh -c 'wineserver -k 2>/dev/null; wineserver -w'" "$info"
median "launcher, warm, idle" "sleep 2" "$info"
median "launcher, warm, in turn" "true" "$info"
wine="wine $BUILD_DIR/bin/rasconv.exe info samples/sample.ras"
median "wine rasconv.exe, warm, idle" "sleep 2" "$wine"
median "wine rasconv.exe, warm, in turn" "true" "$wine"
