#!/bin/sh
# Files saved through sunras.dll by rasconv encode, standard and
# byte-encoded, are decoded by netpbm and ImageMagick to exactly the pixels
# that went in, and by rasconv itself; so are files saved without colours.
. "$(dirname "$0")/common.sh"

# Why a peer cannot read a file of ours correctly, or nothing when it can.
# The same misreads show on the files the peers' own writers make.
misread() {  # PEER TYPE DEPTH WIDTH
  case "$1 $2 $3" in
    *" 4") echo "reads no 4-bit files" ;;
    "im rle 1") echo "refuses byte-encoded 1-bit files" ;;
    "im "*" 1") echo "inverts 1-bit files that carry a colour map" ;;
    "im rle 24" | "im rle 32") echo "reads byte-encoded 24- and 32-bit files as red-green-blue" ;;
    "im rle 8") [ $(($4 % 2)) -eq 1 ] && echo "drops the last pixels of byte-encoded files with padded rows" ;;
  esac
}

# encode_and_check SOURCE DEPTH TYPE WIDTH
encode_and_check() {
  src=$1 depth=$2 type=$3 width=$4
  f=ours_${type}_${depth}_${src%.*}.ras
  if [ "$type" = rle ]; then opt=--rle; else opt=; fi
  # shellcheck disable=SC2086
  if ! rasconv encode "$src" "$f" --depth "$depth" $opt >/dev/null; then
    fail "rasconv encode $src --depth $depth $opt"
    return
  fi
  what="our $type $depth-bit ${src%.*}"
  why=$(misread netpbm "$type" "$depth" "$width")
  if [ -n "$why" ]; then
    echo "skip: netpbm $why ($what)"
  else
    rasttopnm "$f" >"$f.netpbm.pnm" 2>/dev/null
    same "netpbm reads $what" "$f.netpbm.pnm" "$src"
  fi
  why=$(misread im "$type" "$depth" "$width")
  if [ -n "$why" ]; then
    echo "skip: ImageMagick $why ($what)"
  else
    "$IM" "$f" -depth 8 ppm:"$f.im.ppm" 2>/dev/null
    same "ImageMagick reads $what" "$f.im.ppm" "$src"
  fi
  rasconv decode "$f" "$f.back.ppm" >/dev/null || fail "rasconv decode $f"
  same "rasconv reads $what" "$f.back.ppm" "$src"
}

for w in 13 20; do  # rows of odd and even byte lengths at every depth
  pattern bw $w 7 bw$w.pbm
  pattern grey $w 7 grey$w.pgm
  pattern pal $w 7 pal$w.ppm
  pattern rgb $w 25 rgb$w.ppm
  for type in standard rle; do
    encode_and_check bw$w.pbm 1 $type $w
    encode_and_check pal$w.ppm 4 $type $w  # twelve colours fit 4 bits exactly
    encode_and_check pal$w.ppm 8 $type $w
    encode_and_check grey$w.pgm 8 $type $w
    encode_and_check rgb$w.ppm 24 $type $w
    encode_and_check rgb$w.ppm 32 $type $w
  done
done

# Files saved without colours say they have no colour map (map type 0,
# length 0), which every reader opens, making up the palette of the depth.
# The third argument saves them and writes the pixels a reader must see.
if sh "$WINE_RUN" "$3" >/dev/null; then
  for f in nomap1.pbm nomap8.pgm; do
    ras=${f%.*}.ras
    what="our ${f%.*}.ras without colours"
    # Bytes 24 to 31 of the header: map type and map length, both 0.
    map=$(od -An -tx1 -j24 -N8 "$ras" | tr -d ' \n')
    [ "$map" = 0000000000000000 ] && pass || fail "$what: map fields $map"
    rasttopnm "$ras" >"$ras.netpbm.pnm" 2>/dev/null
    same "netpbm reads $what" "$ras.netpbm.pnm" "$f"
    "$IM" "$ras" -depth 8 ppm:"$ras.im.ppm" 2>/dev/null
    same "ImageMagick reads $what" "$ras.im.ppm" "$f"
    rasconv decode "$ras" "$ras.back.ppm" >/dev/null || fail "rasconv decode $ras"
    same "rasconv reads $what" "$ras.back.ppm" "$f"
  done
else
  fail "saving without colours ($3)"
fi

finish
