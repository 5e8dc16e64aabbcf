#!/bin/sh
# The whole test suite: installs what is missing, builds, and runs every test
# of the real DLL under Wine (and the native sanitizer lane when present).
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
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 300
if [ -f "$root/tools/native-test.sh" ]; then sh "$root/tools/native-test.sh"; fi
