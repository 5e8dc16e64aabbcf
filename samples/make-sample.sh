#!/bin/sh
# Makes samples/sample.ras: a picture drawn by the awk program below (flat
# colours, under 32 of them), saved by our own encoder as an 8-bit
# byte-encoded Sun raster file.  Run from anywhere after a build:
#   sh samples/make-sample.sh        (BUILD_DIR selects the build, as for tools/build.sh)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
: "${BUILD_DIR:=$root/build/mingw}"
. "$root/tools/wine-env.sh"
wine_prefix_ready
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN {
  w = 320; h = 200  # drawn in 160 x 100 units, at half-unit steps
  print "P3"; print w, h; print 255
  split("20 24 82 40 36 110 70 48 132 110 60 140 160 72 130 205 92 110 235 120 90 250 150 80 252 182 88 254 210 110", sky, " ")
  for (py = 0; py < h; py++) {
    line = ""
    for (px = 0; px < w; px++) {
      x = px / 2; y = int(py / 2) + (py % 2) / 2
      dx = x - 108; dy = y - 50; d2 = dx * dx + dy * dy
      hill = 58 + 7 * sin(x / 13) + 4 * sin(x / 5 + 1)
      far = 54 + 5 * sin(x / 21 + 2)
      if (y >= 72) {  # the sea, with the sun mirrored in it
        band = (int(y) + int(x / 24)) % 3
        r = 20 + 12 * band; g = 60 + 25 * band; b = 120 + 30 * band
        half = (y - 72) / 2 + 4
        if (dx > -half && dx < half && int(y) % 3 != 2) { r = 250; g = 170; b = 70 }
      } else if (y >= hill) { r = 34; g = 92; b = 52 }
      else if (y >= far) { r = 72; g = 120; b = 90 }
      else if (d2 < 14 * 14) { r = 255; g = 236; b = 120 }
      else if (d2 < 18 * 18) { r = 255; g = 196; b = 70 }
      else { i = int(y / 6); if (i > 9) i = 9; r = sky[3 * i + 1]; g = sky[3 * i + 2]; b = sky[3 * i + 3] }
      line = line " " r " " g " " b
    }
    print line
  }
}' >"$work/sample.ppm"
cp "$work/sample.ppm" "$BUILD_DIR/sample-source.ppm"
cd "$work"
sh "$root/tools/wine-run.sh" "$BUILD_DIR/bin/rasconv.exe" encode sample.ppm sample.ras --depth 8 --rle
cp sample.ras "$root/samples/sample.ras"
echo "wrote samples/sample.ras ($(wc -c <sample.ras) bytes)"
