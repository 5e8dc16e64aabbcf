# Sourced by the converter benchmarks: the built tree and a Wine server of
# the project's prefix for the run (stopped at the end), the peers they use,
# and their scratch folder BENCH_DIR (default build/bench/NAME), made current.
#   . "$(dirname "$0")/common.sh" NAME
set -e
. "$(dirname "$0")/../tools/prepare.sh"
wine_server_start
trap wine_server_stop EXIT
PY=/usr/bin/python3
IM=/usr/bin/convert
: "${BENCH_DIR:=$root/build/bench${1:+/$1}}"
mkdir -p "$BENCH_DIR"
cd "$BENCH_DIR"
