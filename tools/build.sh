#!/bin/sh
# Configures and builds the Windows DLLs, tests and tools.  BUILD_DIR selects the tree.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
: "${BUILD_DIR:=$root/build/mingw}"
cmake -S "$root" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" -- --no-print-directory
