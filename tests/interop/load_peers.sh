#!/bin/sh
# Files written by netpbm and ImageMagick, loaded through sunras.dll by
# rasconv decode, hold exactly the pixels the writing tool itself decodes.
. "$(dirname "$0")/common.sh"

for w in 13 20; do  # rows of odd and even byte lengths at every depth
  pattern bw $w 7 bw$w.pbm
  pattern grey $w 7 grey$w.pgm
  pattern pal $w 7 pal$w.ppm
  pattern rgb $w 25 rgb$w.ppm  # over 256 colours: pnmtorast writes 24 bits

  # netpbm: standard and byte-encoded; 1 bit without a map, 8 bits with a
  # grey or colour map of 256 entries, 24 bits without a map (always standard).
  for src in bw$w.pbm grey$w.pgm pal$w.ppm rgb$w.ppm; do
    for type in standard rle; do
      f=nb_${type}_${src%.*}.ras
      pnmtorast -$type "$src" >"$f" 2>/dev/null || { fail "pnmtorast -$type $src"; continue; }
      rasttopnm "$f" >"$f.peer.pnm" 2>/dev/null
      rasconv decode "$f" "$f.ppm" >/dev/null || fail "rasconv decode $f"
      same "netpbm $type ${src%.*}" "$f.ppm" "$f.peer.pnm"
    done
  done

  # ImageMagick: 1 bit without a map and 8 bits with a short map (from a
  # palette image), 24 and 32 bits (which it writes as type 3, red first).
  "$IM" bw$w.pbm gif:- | "$IM" - sun:im_bw$w.ras
  "$IM" pal$w.ppm gif:- | "$IM" - sun:im_pal$w.ras
  "$IM" grey$w.pgm -type TrueColor sun:im_grey$w.ras
  "$IM" rgb$w.ppm -type TrueColor sun:im_rgb$w.ras
  "$IM" rgb$w.ppm -type TrueColorAlpha sun:im_rgba$w.ras
  for f in im_bw$w.ras im_pal$w.ras im_grey$w.ras im_rgb$w.ras im_rgba$w.ras; do
    "$IM" "$f" -depth 8 ppm:"$f.peer.ppm"
    rasconv decode "$f" "$f.ppm" >/dev/null || fail "rasconv decode $f"
    same "ImageMagick ${f%.ras}" "$f.ppm" "$f.peer.ppm"
  done
done

# The sample the repository ships (made by our own encoder) reads the same.
sample=$(cd "$(dirname "$0")/../../samples" && pwd)/sample.ras
cp "$sample" sample.ras
rasttopnm sample.ras >sample.peer.pnm 2>/dev/null
rasconv decode sample.ras sample.ppm >/dev/null || fail "rasconv decode sample.ras"
same "the shipped sample" sample.ppm sample.peer.pnm

# The depths and maps really are the ones named above.
check_header() {  # FILE DEPTH TYPE MAPTYPE
  got=$(od -An -tu1 -j12 -N16 "$1" | tr -s ' \n' ' ')
  set -- "$1" "$(echo $got | cut -d' ' -f4)" "$(echo $got | cut -d' ' -f12)" "$(echo $got | cut -d' ' -f16)" "$2" "$3" "$4"
  if [ "$2 $3 $4" = "$5 $6 $7" ]; then pass; else fail "$1: depth, type, map type $2 $3 $4, expected $5 $6 $7"; fi
}
check_header nb_standard_bw13.ras 1 1 0
check_header nb_rle_pal20.ras 8 2 1
# pnmtorast writes 24 bits standard even when asked for -rle, and ImageMagick
# writes no byte-encoded files: no peer makes a byte-encoded 24- or 32-bit
# file, so those are covered from our own encoder in save_peers.sh.
check_header nb_rle_rgb13.ras 24 1 0
check_header im_bw20.ras 1 1 0
check_header im_pal13.ras 8 1 1
check_header im_rgb20.ras 24 3 0
check_header im_rgba13.ras 32 3 0

finish
