#!/bin/sh
# The main job: decode the sample Sun raster file with rasconv through
# sunras.dll and write build/sample.png, run by the Linux launcher as a user
# runs it.  rasconv is a Windows program: it gets paths relative to the
# repository root (the working directory), which Wine resolves to the same
# files.
set -e
. "$(dirname "$0")/prepare.sh"
cd "$root"
mkdir -p build
rm -f build/sample.png
tools/bin/rasconv info samples/sample.ras
tools/bin/rasconv decode samples/sample.ras build/sample.png
test -s build/sample.png
echo "wrote build/sample.png"
