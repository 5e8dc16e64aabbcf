# Sourced by the interoperability tests.  Arguments of every test script:
# RASCONV_EXE WINE_RUN.  Peers: netpbm (pnmtorast, rasttopnm) and the real
# ImageMagick (/usr/bin/convert, never a wrapper earlier on the PATH).
set -u
RASCONV_EXE=$1
WINE_RUN=$2
IM=/usr/bin/convert
failures=0
checks=0

# A scratch directory; rasconv gets paths relative to it, which mean the same
# file under Wine as here.
work=$(mktemp -d "${TMPDIR:-/tmp}/sunras-interop.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

rasconv() { sh "$WINE_RUN" "$RASCONV_EXE" "$@"; }
# stdio ARGS: rasconv run by Wine directly, so that its standard input and
# output are the caller's; what it prints on standard error goes to stdio.err.
stdio() { WINEDEBUG=-all wine "$RASCONV_EXE" "$@" 2>stdio.err; }

# expect EXIT TEXT -- ARGS: rasconv ARGS exits with EXIT and prints TEXT.
expect() {
  code=$1 text=$2
  shift 3
  out=$(rasconv "$@" 2>&1)
  got=$?
  if [ "$got" -ne "$code" ]; then
    fail "rasconv $*: exit $got, expected $code ($out)"
  elif ! printf '%s\n' "$out" | grep -qxF "$text"; then
    fail "rasconv $*: printed '$out', expected the line '$text'"
  else
    pass
  fi
}

pass() { checks=$((checks + 1)); }
fail() {
  checks=$((checks + 1))
  failures=$((failures + 1))
  echo "FAIL: $*"
}

# Any PBM, PGM, PPM or PAM (grey or colour) as raw PPM with maxval 255.
norm() { pamdepth 255 "$1" 2>/dev/null | pamtopnm 2>/dev/null | ppmtoppm 2>/dev/null; }

# same LABEL A B: both images hold the same pixels.
same() {
  if [ -s "$2" ] && [ -s "$3" ] && norm "$2" >"$2.norm" && norm "$3" >"$3.norm" &&
    [ -s "$2.norm" ] && cmp -s "$2.norm" "$3.norm"; then
    pass
  else
    fail "$1: $2 and $3 differ"
  fi
}

# Test images, made here by awk: no binary fixture.  pattern KIND WIDTH HEIGHT
#   bw    bilevel checks (PBM)
#   grey  all kinds of grey levels (PGM)
#   pal   twelve colours (PPM)
#   rgb   a distinct colour in every pixel (PPM)
pattern() {
  awk -v kind="$1" -v w="$2" -v h="$3" 'BEGIN {
    split("255 0 0 0 255 0 0 0 255 255 255 0 0 255 255 255 0 255 128 64 0 0 128 64 64 0 128 255 255 255 0 0 0 128 128 128", p, " ")
    if (kind == "bw") print "P1"; else if (kind == "grey") print "P2"; else print "P3"
    print w, h
    if (kind != "bw") print 255
    for (y = 0; y < h; y++) {
      line = ""
      for (x = 0; x < w; x++) {
        if (kind == "bw") v = ((x * 3 + y * 5) % 7 < 3) ? 1 : 0
        else if (kind == "grey") v = (x * 19 + y * 37 + x * y) % 256
        else if (kind == "pal") { i = ((x + 2 * y + int(x / 3)) % 12) * 3; v = p[i + 1] " " p[i + 2] " " p[i + 3] }
        else v = (x * 12) % 256 " " (y * 10) % 256 " " (x * 7 + y * 3 + 128) % 256
        line = line " " v
      }
      print line
    }
  }' >"$4"
}

# header24 W H: the header of a 24-bit standard Sun raster file of W x H
# pixels (below 65536 each) without a map, for big images of any bytes.
header24() {
  printf '\131\246\152\225'
  for v in "$1" "$2" 24 $(($1 * $2 * 3)) 1 0 0; do
    printf "\\$(printf %o $((v >> 24 & 255)))\\$(printf %o $((v >> 16 & 255)))"
    printf "\\$(printf %o $((v >> 8 & 255)))\\$(printf %o $((v & 255)))"
  done
}

finish() {
  echo "$checks checks, $failures failed"
  [ "$failures" -eq 0 ]
}
