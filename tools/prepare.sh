# Sourced by the scripts in tools/: installs what is missing, builds into
# BUILD_DIR (default build/mingw) and makes the Wine prefix ready.
# Sets `root` to the repository.
root=$(cd "$(dirname "$0")/.." && pwd)
: "${BUILD_DIR:=$root/build/mingw}"
export BUILD_DIR
sh "$root/tools/setup.sh"
sh "$root/tools/build.sh"
. "$root/tools/wine-env.sh"
wine_prefix_ready
