#!/bin/sh
# The converter benchmark, run by hand (not in CI): whole-process time and
# peak memory of `rasconv decode FILE.ras OUT.png` (Wine start included,
# with a warm server) against ImageMagick (`convert FILE.ras OUT.png`) and
# netpbm (`rasttopnm FILE.ras | pnmtopng`), medians of RUNS, with the sizes
# of the PNG files; every PNG is checked to hold netpbm's pixels.
#
#   sh bench/rasconv_png.sh          the four 4000 x 4000 files and a narrow
#        one, 64 x 65535 (many short rows: the per-row cost shows)
#   THREADS="1 4" sh bench/rasconv_png.sh   also rasconv with those --threads
#   sh bench/rasconv_png.sh big      the large-file checks: 16000 x 16000
#        8-bit byte-encoded, 12000 x 12000 24-bit standard and byte-encoded
#        decoded to PNG and compared with netpbm; a 10000 x 10000 colour PNG
#        encoded to both file types; peak memory beside the pixel bytes
#
# Peak memory is the largest resident set of the process (its peak working
# set), from GNU time.  Scratch files go to BENCH_DIR (default build/bench).
. "$(dirname "$0")/common.sh"
RASCONV="$BUILD_DIR/bin/rasconv.exe"
RUNS=${RUNS:-3}

rasconv() { wine "$RASCONV" "$@" </dev/null 2>>rasconv.log; }

# measure CMD...: prints "SECONDS MEGABYTES" (medians of RUNS runs); fails
# when any run fails.
measure() {
  : >times
  i=0
  while [ $i -lt "$RUNS" ]; do
    /usr/bin/time -f "%e %M" -o time.one "$@" >/dev/null 2>>bench.log || return 1
    tail -n 1 time.one >>times
    i=$((i + 1))
  done
  sort -n times | awk -v n="$RUNS" '{ t[NR] = $1; m[NR] = $2 } END {
    k = int((n + 1) / 2); printf "%.2f %.1f\n", t[k], m[k] / 1024 }'
}

size_mb() { awk -v b="$(wc -c <"$1")" 'BEGIN { printf "%.2f", b / 1e6 }'; }

# pixels_match PNG RAS: the PNG holds the pixels netpbm reads from RAS.
pixels_match() {
  pngtopam "$1" 2>/dev/null | pamtopnm 2>/dev/null | ppmtoppm >"$1.ppm" 2>/dev/null
  rasttopnm "$2" 2>/dev/null | ppmtoppm >"$2.ppm" 2>/dev/null
  cmp -s "$1.ppm" "$2.ppm" && echo yes || echo NO
}

make_ras() {  # KIND W H FILE.ras ENCODE-OPTIONS
  [ -f "$4" ] && return 0
  $PY "$root/bench/make_images.py" "$1" "$2" "$3" "$4.png"
  rasconv encode "$4.png" "$4" $5
  rm -f "$4.png"
}

if [ "${1:-}" = big ]; then
  echo "Large files (peak memory: largest resident set; pixels: bytes of the image in memory)"
  echo
  echo "| job | s | peak MB | pixel MB | pixels match netpbm |"
  echo "|---|---|---|---|---|"
  make_ras photo8 16000 16000 big8rle.ras "--rle --depth 8"
  make_ras photo24 12000 12000 big24std.ras ""
  make_ras photo24 12000 12000 big24rle.ras "--rle"
  for f in big8rle:256 big24std:432 big24rle:432; do
    name=${f%:*}
    r=$(RUNS=1 measure wine "$RASCONV" decode $name.ras $name.png) || r="failed -"
    echo "| decode $name.ras | ${r% *} | ${r#* } | ${f#*:} | $(pixels_match $name.png $name.ras) |"
    rm -f $name.png $name.png.ppm $name.ras.ppm
  done
  [ -f big24.png ] || $PY "$root/bench/make_images.py" photo24 10000 10000 big24.png
  for opt in "" "--rle"; do
    r=$(RUNS=1 measure wine "$RASCONV" encode big24.png enc.ras $opt) || r="failed -"
    echo "| encode 10000 x 10000 PNG ${opt:-(standard)} | ${r% *} | ${r#* } | 300 | $(pixels_match big24.png enc.ras) |"
    rm -f enc.ras big24.png.ppm enc.ras.ppm
  done
  exit 0
fi

make_ras photo24 4000 4000 photo24.ras ""
make_ras photo8 4000 4000 photo8rle.ras "--rle --depth 8"
make_ras flat8 4000 4000 flat8rle.ras "--rle --depth 8"
make_ras dither1 4000 4000 dither1rle.ras "--rle"
make_ras photo24 64 65535 narrow24.ras ""

echo "To PNG, whole process, medians of $RUNS; $(nproc) cores"
echo
head="| file | rasconv s | ImageMagick s | netpbm s | rasconv MB | ImageMagick MB | netpbm MB | rasconv peak MB | pixels match |"
echo "$head"
echo "|---|---|---|---|---|---|---|---|---|"
for f in photo24:"24-bit standard, photo-like" photo8rle:"8-bit byte-encoded, photo-like" \
         flat8rle:"8-bit byte-encoded, flat" dither1rle:"1-bit byte-encoded, dithered" \
         narrow24:"64 x 65535 24-bit standard, photo-like"; do
  name=${f%%:*} label=${f#*:}
  r=$(measure wine "$RASCONV" decode $name.ras $name.rasconv.png) || r="fails -"
  im=$(measure "$IM" $name.ras $name.im.png) || im="fails -"
  nb=$(measure sh -c "rasttopnm $name.ras | pnmtopng >$name.netpbm.png") || nb="fails -"
  sz() { [ -s "$1" ] && size_mb "$1" || echo "–"; }
  echo "| $label | ${r% *} | ${im% *} | ${nb% *} | $(sz $name.rasconv.png) | $(sz $name.im.png) | $(sz $name.netpbm.png) | ${r#* } | $(pixels_match $name.rasconv.png $name.ras) |"
  for t in ${THREADS:-}; do
    rt=$(measure wine "$RASCONV" decode $name.ras $name.t$t.png --threads $t) || rt="fails -"
    echo "| … --threads $t | ${rt% *} | | | $(sz $name.t$t.png) | | | ${rt#* } | $(pixels_match $name.t$t.png $name.ras) |"
  done
  rm -f $name.*.png.ppm $name.ras.ppm
done
