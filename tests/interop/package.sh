#!/bin/sh
# The host kit unpacked into an empty folder holds what its README lists and
# works on its own: rasconv from there saves, probes and loads through the
# sunras.dll beside it.
# Arguments: ZIP WINE_RUN
ZIP=$1
set -- "" "$2"
. "$(dirname "$0")/common.sh"

cmake -E tar xf "$ZIP" || { fail "cannot unpack $ZIP"; finish; exit; }
kit=$(basename "$ZIP" .zip)
for f in sunras.dll hostkernel.dll rasconv.exe include/sunras/host.h include/sunras/hostkernel.h \
  host-guide.md rasconv.md README.md NOTICES.md licences/libjpeg-turbo/LICENSE.md licences/libjpeg-turbo/README.ijg examples/minimal_host.c src/rasconv/main.cpp src/rasconv/CMakeLists.txt; do
  if [ -s "$kit/$f" ]; then pass; else fail "$kit/$f missing from the package"; fi
done
# Every rasconv source is in the kit, and the README lists every top-level entry.
src=$(dirname "$0")/../../tools/rasconv
for f in $(cd "$src" && find . -type f | sed 's|^\./||'); do
  [ -f "$kit/src/rasconv/$f" ] && pass || fail "src/rasconv/$f missing"
done
for f in "$kit"/*; do
  name=$(basename "$f")
  [ -d "$f" ] && name="$name/"
  grep -qF "\`$name" "$kit/README.md" && pass || fail "README.md does not list $name"
done
# The kit's headers compile together as plain C, from the kit alone.
cat >kit_check.c <<'EOC'
#include "sunras/hostkernel.h"
int KitCheck(void) { return KERNEL_ORDINAL_STARTUP + (int)sizeof(ThreadSettings); }
EOC
if i686-w64-mingw32-gcc -std=c89 -pedantic -Wall -Wextra -Werror -fsyntax-only -I"$kit/include" kit_check.c; then
  pass
else
  fail "the kit's headers do not compile as C89 on their own"
fi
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
