#!/bin/sh
# Builds everything and runs every benchmark (bench/*_bench.cpp) under Wine,
# printing their figures.  BUILD_DIR and WINEPREFIX as for tools/test.sh.
set -e
. "$(dirname "$0")/prepare.sh"
wine_server_start
trap wine_server_stop EXIT
cd "$BUILD_DIR/bin"
for exe in *_bench.exe; do
  [ -f "$exe" ] || continue
  echo "== $exe"
  sh "$root/tools/wine-run.sh" "./$exe"
done
