#!/bin/sh
# The main job: decode the sample Sun raster file with rasconv through sunras.dll.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
: "${BUILD_DIR:=$root/build/mingw}"
export BUILD_DIR
sh "$root/tools/setup.sh"
sh "$root/tools/build.sh"
. "$root/tools/wine-env.sh"
wine_prefix_ready
sh "$root/tools/wine-run.sh" "$BUILD_DIR/bin/rasconv.exe" info "$root/samples/sample.ras"
sh "$root/tools/wine-run.sh" "$BUILD_DIR/bin/rasconv.exe" decode "$root/samples/sample.ras" "$root/build/sample.png"
echo "wrote build/sample.png"
