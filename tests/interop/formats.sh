#!/bin/sh
# rasconv's inputs and outputs against the peers: PNG output of every thread
# count and level read back by pngtopam, ImageMagick and Pillow; indexed and
# grey PNG and their round trips; PAM of every tuple type and maxval; PNG,
# BMP, TGA, GIF and JPEG input; several files with one bad one; standard input and output.
. "$(dirname "$0")/common.sh"
PY=/usr/bin/python3  # Debian's interpreter, the one with Pillow

# pngsame LABEL PNG REFERENCE: three PNG readers all give the reference pixels.
pngsame() {
  pngtopam "$2" >"$2.netpbm.pam" 2>/dev/null
  same "$1 (pngtopam)" "$2.netpbm.pam" "$3"
  "$IM" "$2" -depth 8 ppm:"$2.im.ppm" 2>/dev/null
  same "$1 (ImageMagick)" "$2.im.ppm" "$3"
  $PY -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2], "PPM")' \
    "$2" "$2.pil.ppm" 2>/dev/null
  same "$1 (Pillow)" "$2.pil.ppm" "$3"
}

# IHDR's bit depth and colour type.
png_kind() { od -An -tu1 -j24 -N2 "$1" | tr -s ' ' ' ' | sed 's/^ //'; }
expect_kind() {  # LABEL PNG "DEPTH TYPE"
  got=$(png_kind "$2")
  if [ "$got" = "$3" ]; then pass; else fail "$1: PNG depth and colour type '$got', expected '$3'"; fi
}

# Larger than one deflate block (512 KiB), so that the threads share the work.
pattern rgb 640 400 big.ppm
pattern grey 1100 500 big.pgm
pnmtorast -standard big.ppm >big24.ras 2>/dev/null
pnmtorast -rle big.pgm >big8.ras 2>/dev/null
for f in big24 big8; do
  rasttopnm $f.ras >$f.ref.pnm 2>/dev/null
  for opt in "--threads 1" "--threads 3" "--threads 8" "--fast" "--fast --threads 1"; do
    tag=$(echo "$opt" | tr -d ' -')
    if rasconv decode $f.ras $f.$tag.png $opt >/dev/null; then
      pngsame "$f $opt" $f.$tag.png $f.ref.pnm
    else
      fail "rasconv decode $f.ras $opt"
    fi
  done
done
expect_kind "24 bits" big24.threads3.png "8 2"
# 32 bits in red-green-blue order (type 3, as ImageMagick writes it).
"$IM" big.ppm -type TrueColorAlpha sun:im32.ras
"$IM" im32.ras -depth 8 ppm:im32.ref.ppm
rasconv decode im32.ras im32.png >/dev/null || fail "rasconv decode im32.ras"
pngsame "32 bits, red first" im32.png im32.ref.ppm
expect_kind "8 bits with the grey ramp" big8.threads1.png "8 0"

# Indexed files: an indexed PNG of the file's depth with its map in file
# order, and encode of that PNG gives back the same map and indices.
pattern pal 21 9 pal.ppm
pattern bw 21 9 bw.pbm
pnmtorast -standard pal.ppm >pal8.ras 2>/dev/null
rasconv encode pal.ppm pal4.ras --depth 4 >/dev/null || fail "encode pal4.ras"
rasconv encode bw.pbm bw1.ras >/dev/null || fail "encode bw1.ras"
for f in pal8:8 pal4:4 bw1:1; do
  name=${f%:*} depth=${f#*:}
  rasconv decode $name.ras $name.png >/dev/null || fail "decode $name.ras"
  expect_kind "$name" $name.png "$depth 3"
  rasconv decode $name.ras $name.ref.pnm --to ppm >/dev/null  # netpbm reads no 4-bit file
  pngsame "$name indexed" $name.png $name.ref.pnm
  rasconv encode $name.png $name.back.ras >/dev/null || fail "encode $name.png"
  # The same header fields from the depth on, the same map and the same rows.
  if cmp -s "$(printf '%s' $name.ras)" $name.back.ras; then pass; else
    fail "$name: decode then encode changed the file"
  fi
done

# Pixels beyond a short map (4 x 1 files): black in the PNG for every
# reader, as in rasconv's other outputs.  Each line: the depth and map
# length (octal), the map and the pixels (octal escapes), the colours
# expected (_ for a space).  At 8 and 4 bits two entries, red and cyan, and
# indices 0 1 5 and the depth's highest; at 1 bit one red entry and indices
# 1 0 1 1.  Indices beyond the map are damage: written, exit status 3.
while read -r depth maplength map data expected; do
  printf "\131\246\152\225\0\0\0\4\0\0\0\1\0\0\0\\$depth\0\0\0\4\0\0\0\1\0\0\0\1\0\0\0\\$maplength" >outrun$depth.ras
  printf "$map$data" >>outrun$depth.ras
  rasconv decode outrun$depth.ras outrun$depth.png >/dev/null 2>&1
  [ $? -eq 3 ] || fail "decode outrun$depth.ras: exit status not 3"
  printf "P3\n4 1\n255\n$expected\n" | tr _ ' ' >outrun$depth.ref.ppm
  pngsame "indices beyond the map at $depth (octal) bits" outrun$depth.png outrun$depth.ref.ppm
done <<'EOF'
10 6 \377\0\0\377\0\377 \0\1\5\377 255_0_0__0_255_255__0_0_0__0_0_0
4 6 \377\0\0\377\0\377 \001\137 255_0_0__0_255_255__0_0_0__0_0_0
1 3 \377\0\0 \260 0_0_0__255_0_0__0_0_0__0_0_0
EOF
cp outrun10.ras outrun.ras  # the 8-bit one serves the runs of several files below

# PAM of every tuple type, maxval 255 and 65535, read by encode.
$PY - <<'PY'
import struct
w, h = 7, 3
def write(name, tupltype, depth, maxval, sample):
    body = bytearray()
    for y in range(h):
        for x in range(w):
            for c in range(depth):
                v = sample(x, y, c)
                body += struct.pack(">H", v) if maxval > 255 else bytes([v])
    head = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\n# a comment\nTUPLTYPE %s\nENDHDR\n" % (w, h, depth, maxval, tupltype)
    open(name, "wb").write(head.encode() + bytes(body))
for maxval in (255, 65535):
    m = maxval
    write("bw%d.pam" % m, "BLACKANDWHITE", 1, 1, lambda x, y, c: (x + y) % 2)
    write("bwa%d.pam" % m, "BLACKANDWHITE_ALPHA", 2, 1, lambda x, y, c: (x + y) % 2 if c == 0 else 1)
    write("grey%d.pam" % m, "GRAYSCALE", 1, m, lambda x, y, c: (x * 37 + y * 91) * m // 420)
    write("greya%d.pam" % m, "GRAYSCALE_ALPHA", 2, m, lambda x, y, c: (x * 37 + y * 91) * m // 420 if c == 0 else m)
    write("rgb%d.pam" % m, "RGB", 3, m, lambda x, y, c: ((x + 1) * (c + 3) * 29 + y * 53) % 256 * m // 255)
    write("rgba%d.pam" % m, "RGB_ALPHA", 4, m, lambda x, y, c: ((x + 1) * (c + 3) * 29 + y * 53) % 256 * m // 255 if c < 3 else m)
PY
for m in 255 65535; do
  for t in bw bwa grey greya rgb rgba; do
    f=$t$m.pam
    [ $t = bw ] || [ $t = bwa ] || [ $m = 255 ] || continue  # BLACKANDWHITE has maxval 1 only
    if rasconv encode $f $f.ras >/dev/null; then
      rasttopnm $f.ras >$f.peer.pnm 2>/dev/null
      pamtopnm $f >$f.ref.pnm 2>/dev/null
      same "PAM $t maxval $m" $f.peer.pnm $f.ref.pnm
    else
      fail "rasconv encode $f"
    fi
  done
done
for t in grey rgb; do  # 16-bit samples scaled to 8 bits as netpbm scales them
  f=${t}65535.pam
  rasconv encode $f $f.ras >/dev/null || fail "rasconv encode $f"
  rasttopnm $f.ras >$f.peer.pnm 2>/dev/null
  same "PAM $t maxval 65535" $f.peer.pnm $f
done
# PAM and PBM output read back by netpbm and by rasconv itself.
for f in pal8 bw1 big24; do
  rasconv decode $f.ras $f.pam >/dev/null || fail "decode $f.ras to PAM"
  [ -f $f.ref.pnm ] || rasttopnm $f.ras >$f.ref.pnm 2>/dev/null
  same "$f to PAM" $f.pam $f.ref.pnm
  rasconv encode $f.pam $f.pam.ras >/dev/null || fail "encode $f.pam"
  rasttopnm $f.pam.ras >$f.pam.back.pnm 2>/dev/null
  same "$f through PAM and back" $f.pam.back.pnm $f.ref.pnm
done
rasconv decode bw1.ras bw1.pbm >/dev/null || fail "decode bw1.ras to PBM"
same "1 bit to PBM" bw1.pbm bw.pbm

# The other input formats, written by ImageMagick (TGA by Pillow: ImageMagick's
# TGA rows read upside down in Pillow and other readers); JPEG's pixels are
# held to djpeg's in jpeg.py: here only its size is checked.
pattern pal 19 11 small.ppm
for ext in png bmp tga gif; do
  if [ $ext = tga ]; then
    $PY -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' small.ppm small.tga
  else
    "$IM" small.ppm small.$ext
  fi
  if rasconv encode small.$ext small.$ext.ras --depth 24 >/dev/null; then
    rasttopnm small.$ext.ras >small.$ext.pnm 2>/dev/null
    same "$ext input" small.$ext.pnm small.ppm
  else
    fail "rasconv encode small.$ext"
  fi
done
"$IM" big.ppm big.jpg
rasconv encode big.jpg big.jpg.ras >/dev/null || fail "rasconv encode big.jpg"
got=$(rasconv info big.jpg.ras --json)
case $got in *'"width":640,"height":400,"depth":24'*) pass ;; *) fail "JPEG input: $got" ;; esac

# Several files, one of them bad: the others are done, the status is 1.
cp pal8.ras one.ras && cp bw1.ras two.ras && echo "plain text, more than a Sun raster header holds" >bad.ras
rasconv decode one.ras bad.ras two.ras --out-dir outdir --to ppm >many.out
rc=$?
if [ $rc -eq 1 ] && grep -q "^rasconv: bad.ras: not a Sun raster file$" many.out; then pass; else
  fail "many files: exit $rc, $(cat many.out)"
fi
same "many files, first" outdir/one.ppm pal8.ref.pnm
same "many files, last" outdir/two.ppm bw1.ref.pnm
rasconv info one.ras bad.ras two.ras --json >info.out
rc=$?
lines=$(grep -c '^{"file":' info.out)
if [ $rc -eq 1 ] && [ "$lines" -eq 3 ] && grep -q '^{"file":"bad.ras","error":"not a Sun raster file"}$' info.out &&
  grep -q '^{"file":"two.ras","type":"standard","format_code":55,"width":21,"height":9,"depth":1,' info.out; then
  pass
else
  fail "info --json: exit $rc, $(cat info.out)"
fi
rasconv repair one.ras bad.ras outrun.ras --out-dir fixdir >repair.out
rc=$?
if [ $rc -eq 1 ] && cmp -s fixdir/one.ras one.ras && [ -s fixdir/outrun.ras ] && [ ! -e fixdir/bad.ras ]; then pass; else
  fail "repair --out-dir: exit $rc, $(cat repair.out)"
fi
rasconv check fixdir/one.ras fixdir/outrun.ras >check.out || fail "check of repaired files: $(cat check.out)"
cp small.bmp other.bmp  # small.png and small.bmp would both write encdir/small.ras
rasconv encode small.png other.bmp --out-dir encdir --rle >/dev/null || fail "encode --out-dir"
[ -s encdir/small.ras ] && [ -s encdir/other.ras ] && pass || fail "encode --out-dir: no encdir/small.ras or other.ras"

# Standard input and output: Wine run directly, with files on both ends.
stdio decode - - --to ppm <pal8.ras >stdin.ppm || fail "decode - - ($(cat stdio.err))"
same "decode from standard input to standard output" stdin.ppm pal8.ref.pnm
stdio encode - - --rle <big.pgm >stdout.ras || fail "encode - - ($(cat stdio.err))"
rasttopnm stdout.ras >stdout.pnm 2>/dev/null
same "encode from standard input to standard output" stdout.pnm big.pgm

finish
