#!/bin/sh
# Builds everything and runs every benchmark (bench/*_bench.cpp) under Wine,
# printing their figures.  BUILD_DIR and WINEPREFIX as for tools/test.sh.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
: "${BUILD_DIR:=$root/build/mingw}"
export BUILD_DIR
sh "$root/tools/setup.sh"
sh "$root/tools/build.sh"
. "$root/tools/wine-env.sh"
wine_prefix_ready
wine_server_start
trap wine_server_stop EXIT
cd "$BUILD_DIR/bin"
for exe in *_bench.exe; do
  [ -f "$exe" ] || continue
  echo "== $exe"
  sh "$root/tools/wine-run.sh" "./$exe"
done
