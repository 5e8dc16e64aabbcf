#!/bin/sh
# The many-files benchmark, run by hand (not in CI): 2000 files of 256 x 256
# (1000 8-bit byte-encoded, 1000 24-bit standard, photo-like) decoded to PNG,
# the whole run timed (Wine start included, with a warm server), medians of
# RUNS (3), as files a second:
#   rasconv --jobs 1         the files in turn, in one process
#   rasconv --jobs N         N = the processor count (nproc)
#   netpbm                   rasttopnm FILE | pnmtopng, one file a process,
#                            under xargs -P N
#   ImageMagick              convert FILE OUT.png, likewise
# and the ratio of --jobs N's time to the ideal (--jobs 1's time / N).
# The machine's load averages are printed before and after: on a shared
# machine they say how far the figures can be trusted.  RASCONV names
# another build's rasconv.exe to time in place of this one's; BEFORE names
# one to time beside it (both --jobs rows), for a before-and-after table.
#
#   sh bench/rasconv_jobs.sh        FILES=200 for a quick look
# Scratch files go to BENCH_DIR (default build/bench/jobs).
. "$(dirname "$0")/common.sh" jobs
RASCONV=${RASCONV:-"$BUILD_DIR/bin/rasconv.exe"}
RUNS=${RUNS:-3}
FILES=${FILES:-2000}
N=$(nproc)

# 64 tiles of each kind cut from one large picture, copied round to FILES
# names (short ones: the whole list must fit a Windows command line).
if [ ! -f "in/$FILES.ok" ]; then
  rm -rf in tiles && mkdir in tiles
  $PY "$root/bench/make_images.py" photo24 2048 2048 big24.png
  $PY "$root/bench/make_images.py" photo8 2048 2048 big8.png
  $PY - <<'PY'
from PIL import Image
for kind in ("24", "8"):
    im = Image.open("big%s.png" % kind)
    for i in range(64):
        x, y = (i % 8) * 256, (i // 8) * 256
        im.crop((x, y, x + 256, y + 256)).save("tiles/%s-%02d.png" % (kind, i), compress_level=1)
PY
  wine "$RASCONV" encode tiles/24-*.png --out-dir tiles --jobs "$N" </dev/null
  wine "$RASCONV" encode tiles/8-*.png --out-dir tiles --rle --depth 8 --jobs "$N" </dev/null
  i=0
  while [ $i -lt "$FILES" ]; do
    kind=$([ $((i % 2)) -eq 0 ] && echo 8 || echo 24)
    cp "tiles/$kind-$(printf %02d $((i / 2 % 64))).ras" "in/$(printf %04d $i).ras"
    i=$((i + 1))
  done
  touch "in/$FILES.ok"
fi
list=$(ls in/*.ras)

# timed CMD...: the median wall seconds of RUNS runs, out/ emptied before each.
timed() {
  : >times
  i=0
  while [ $i -lt "$RUNS" ]; do
    rm -rf out && mkdir out
    start=$(date +%s.%N)
    "$@" >/dev/null 2>>bench.log </dev/null
    end=$(date +%s.%N)
    [ "$(ls out | wc -l)" -eq "$FILES" ] || { echo "$*: $(ls out | wc -l) of $FILES outputs" >&2; return 1; }
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }' >>times
    i=$((i + 1))
  done
  sort -n times | awk -v n="$RUNS" '{ t[NR] = $1 } END { print t[int((n + 1) / 2)] }'
}

row() { echo "$2" | awk -v label="$1" -v n="$FILES" '{ printf "| %s | %.2f | %.0f |\n", label, $1, n / $1 }'; }

netpbm_one() { ls in/*.ras | xargs -P "$N" -n 1 sh -c 'rasttopnm "$0" 2>/dev/null | pnmtopng >"out/${0#in/}.png" 2>/dev/null'; }
magick_one() { ls in/*.ras | xargs -P "$N" -n 1 sh -c '"$0" "$1" "out/${1#in/}.png"' "$IM"; }

echo "$FILES files of 256 x 256 to PNG (half 8-bit byte-encoded, half 24-bit standard), whole runs,"
echo "medians of $RUNS; $N processors; load averages before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| run | s | files/s |"
echo "|---|---|---|"
t1=$(timed wine "$RASCONV" decode $list --out-dir out --jobs 1)
row "rasconv --jobs 1" "$t1"
tn=$(timed wine "$RASCONV" decode $list --out-dir out --jobs "$N")
row "rasconv --jobs $N" "$tn"
if [ -n "${BEFORE:-}" ]; then
  row "before: rasconv --jobs 1" "$(timed wine "$BEFORE" decode $list --out-dir out --jobs 1)"
  row "before: rasconv --jobs $N" "$(timed wine "$BEFORE" decode $list --out-dir out --jobs "$N")"
fi
tp=$(timed netpbm_one)
row "netpbm, xargs -P$N" "$tp"
tm=$(timed magick_one)
row "ImageMagick, xargs -P$N" "$tm"
echo
echo "$t1 $tn $tp $tm" | awk -v n="$N" '{ best = $3 < $4 ? $3 : $4
  printf "--jobs %d against the faster peer: %.2fx its time; against --jobs 1 / %d: %.2fx\n", n, $2 / best, n, $2 / ($1 / n) }'
echo "load averages after: $(cut -d' ' -f1-3 /proc/loadavg)"
