#!/bin/sh
# The host kit unpacked into an empty folder works on its own: rasconv from
# there saves, probes and loads through the sunras.dll beside it.
# Arguments: ZIP WINE_RUN
ZIP=$1
set -- "" "$2"
. "$(dirname "$0")/common.sh"

cmake -E tar xf "$ZIP" || { fail "cannot unpack $ZIP"; finish; exit; }
kit=$(basename "$ZIP" .zip)
for f in sunras.dll hostkernel.dll rasconv.exe include/sunras/host.h host-guide.md; do
  if [ -s "$kit/$f" ]; then pass; else fail "$kit/$f missing from the package"; fi
done
RASCONV_EXE=$kit/rasconv.exe

pattern pal 13 7 in.ppm
rasconv encode in.ppm out.ras --depth 8 --rle >/dev/null || fail "encode from the package"
rasconv info out.ras | grep -q "compression:  Run Length" && pass || fail "info from the package"
rasconv decode out.ras out.png >/dev/null && [ "$(head -c 4 out.png | od -An -c | tr -d " ")" = "211PNG" ] && pass || fail "PNG from the package"
rasconv decode out.ras back.ppm >/dev/null || fail "decode from the package"
same "package round trip" back.ppm in.ppm
# The version resource carries the project's version (UTF-16 strings).
version=${kit#sunras-}
if strings -el "$kit/sunras.dll" | grep -qx "$version"; then pass; else fail "no version $version in sunras.dll"; fi
finish
