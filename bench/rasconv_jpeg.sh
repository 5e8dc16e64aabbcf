#!/bin/sh
# The JPEG input benchmark, run by hand (not in CI): whole-process time of
# `rasconv encode BIG.jpg OUT.ras` (Wine start included, with a warm
# server) against netpbm's way, `djpeg BIG.jpg | pnmtorast > OUT.ras`, on a
# 4000 x 4000 photo-like image in baseline 4:2:0 and progressive JPEG
# (cjpeg -quality 90), medians of RUNS (hyperfine), with the load beside
# them; rasconv's files are checked to hold djpeg's pixels.  OLD_RASCONV=EXE
# adds an earlier rasconv.exe (beside its DLLs) for a before and after.
#
#   sh bench/rasconv_jpeg.sh
#   OLD_RASCONV=/path/to/old/bin/rasconv.exe RUNS=9 sh bench/rasconv_jpeg.sh
. "$(dirname "$0")/common.sh" jpeg
RASCONV="$BUILD_DIR/bin/rasconv.exe"
RUNS=${RUNS:-5}

if [ ! -f photo.ppm ]; then
  $PY "$root/bench/make_images.py" photo24 4000 4000 photo.png
  $PY -c "from PIL import Image; Image.open('photo.png').save('photo.ppm')"
  rm -f photo.png
fi
[ -f baseline.jpg ] || cjpeg -quality 90 photo.ppm >baseline.jpg
[ -f progressive.jpg ] || cjpeg -quality 90 -progressive photo.ppm >progressive.jpg

# median JOB-COMMAND: the median seconds of RUNS runs.
median() {
  hyperfine --runs "$RUNS" --warmup 1 --export-json run.json "$1" >/dev/null 2>>bench.log
  $PY -c "import json; print('%.2f' % json.load(open('run.json'))['results'][0]['median'])"
}

echo "load: $(uptime | sed 's/.*load average: //')"
echo
echo "| file | rasconv s | djpeg \\| pnmtorast s |${OLD_RASCONV:+ earlier rasconv s |} pixels equal djpeg's |"
echo "|---|---|---|${OLD_RASCONV:+---|}---|"
for f in baseline progressive; do
  ours=$(median "wine $RASCONV encode $f.jpg $f.ras </dev/null")
  peer=$(median "djpeg $f.jpg | pnmtorast >$f.peer.ras")
  old=""
  [ -z "$OLD_RASCONV" ] || old=" $(median "wine $OLD_RASCONV encode $f.jpg $f.old.ras </dev/null") |"
  djpeg "$f.jpg" >"$f.djpeg.ppm"
  rasttopnm "$f.ras" 2>/dev/null >"$f.ours.ppm"
  same=$(cmp -s "$f.djpeg.ppm" "$f.ours.ppm" && echo yes || echo NO)
  echo "| 4000 × 4000 $f | $ours | $peer |$old $same |"
done
echo
echo "load: $(uptime | sed 's/.*load average: //')"
