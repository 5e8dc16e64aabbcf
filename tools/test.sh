#!/bin/sh
# The whole test suite: installs what is missing, builds, and runs every test
# of the real DLL under Wine (and the native sanitizer lane when present).
set -e
. "$(dirname "$0")/prepare.sh"
wine_server_start
trap wine_server_stop EXIT
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 300
if [ -f "$root/tools/native-test.sh" ]; then sh "$root/tools/native-test.sh"; fi
