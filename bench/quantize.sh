#!/bin/sh
# The quantizer benchmark, run by hand (not in CI): the converter's colour
# reduction to 16 and 256 colours against pngquant (libimagequant, its
# defaults: dithered, and --nofs) and ImageMagick (`convert IN -colors N`,
# its default dithering), on real photographs from Debian packages and on
# two gradients:
#   astronaut chelsea coffee rocket motorcycle hubble
#             scikit-image's sample photographs (python3-skimage)
#   hopper    matplotlib's sample photograph (python-matplotlib-data)
#   own       a photograph of your own, when BENCH_PHOTO names one
#   ramp      a four-corner colour gradient, 512 x 384 (ImageMagick)
#   sky       a two-colour vertical gradient, 512 x 384 (ImageMagick)
# Figures (bench/mean_error.py): mean error (absolute, per channel sample,
# 0-255), SSIM, blurred error (mean error after a Gaussian blur of sigma 2:
# the tone from a distance).  Ours runs under Wine (bench/quantize_bench.cpp),
# dithered (what `encode --depth 4|8` does by default) and plain
# (`--no-dither`); with BENCH_BEFORE naming another build's bin folder
# (e.g. /path/to/build/mingw/bin), that build's quantizer is a column too.
# Goal: ours dithered at or below pngquant's dithered mean and blurred error
# and at or above its SSIM; ours plain as good as before.
#
# Seconds: ours, the quantizer alone (best of 3, i686 code under Wine);
# pngquant, its whole process on one thread (OMP_NUM_THREADS=1; reading and
# writing PNG included), best of 3.  The load is printed first.
# Needs: Debian's pngquant, python3-skimage (with python3-scipy and
# python3-numpy), python-matplotlib-data, python3-pil and ImageMagick
# (none of them is installed by tools/setup.sh: the benchmark is by hand).
# Scratch files go to BENCH_DIR (default build/bench).
. "$(dirname "$0")/common.sh" quantize
BENCH="$BUILD_DIR/bin/quantize_bench.exe"
SK=/usr/lib/python3/dist-packages/skimage/data
MPL=/usr/share/matplotlib/mpl-data/sample_data

# photo NAME SOURCE: NAME.ppm and NAME.png, red-green-blue, from SOURCE.
photo() { [ -f "$1.ppm" ] || { $IM "$2" -alpha off -strip "$1.ppm" && $IM "$1.ppm" "$1.png"; }; }
for p in astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png hubble_deep_field.jpg; do
  photo "$(echo ${p%.*} | sed 's/_left//; s/_deep_field//')" "$SK/$p"
done
photo hopper "$MPL/grace_hopper.jpg"
[ -f ramp.ppm ] || { $IM -size 512x384 xc: -sparse-color Bilinear \
  '0,0 #ff2000 511,0 #ffe040 0,383 #0020a0 511,383 #40ffc0' ramp.ppm && $IM ramp.ppm ramp.png; }
[ -f sky.ppm ] || { $IM -size 512x384 gradient:'#3a6ed8-#f0b070' sky.ppm && $IM sky.ppm sky.png; }
images="astronaut chelsea coffee rocket motorcycle hubble hopper"
if [ -n "$BENCH_PHOTO" ]; then
  rm -f own.ppm
  photo own "$BENCH_PHOTO"
  images="$images own"
fi
images="$images ramp sky"

# best3 CMD...: the least of three wall-clock times of CMD, in seconds to
# the millisecond (GNU time's %e cuts to hundredths, which made a run of
# 18 ms read 0.01).
best3() {
  for i in 1 2 3; do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    echo $(($(date +%s%N) - start))
  done | sort -n | head -1 | awk '{ printf "%.3f\n", $1 / 1e9 }'
}
# figures FILE: mean error, SSIM and blurred error of FILE (after a run of mean_error.py into m.txt).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
diff_() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.3f", a - b }'; }

echo "load: $(uptime)"
echo
echo "Dithered: mean error / SSIM / blurred error; seconds"
echo
if [ -n "$BENCH_BEFORE" ]; then before_head="| before |"; before_rule="---|"; else before_head="|"; before_rule=""; fi
echo "| image | N | pngquant | IM default $before_head ours | ours / pngquant: error, SSIM, blurred | pngquant s | ours s |"
echo "|---|---|---|---|${before_rule}---|---|---|---|"
plain_rows=""
for name in $images; do
  for n in 16 256; do
    OMP_NUM_THREADS=1 pngquant --force -o pq.png $n $name.png
    OMP_NUM_THREADS=1 pngquant --force --nofs -o pq_plain.png $n $name.png
    $IM $name.ppm -colors $n im.png
    sd=$(wine "$BENCH" $name.ppm $n dither ours.ppm </dev/null | tr -d '\r')
    sp=$(wine "$BENCH" $name.ppm $n plain ours_plain.ppm </dev/null | tr -d '\r')
    extra=""
    if [ -n "$BENCH_BEFORE" ]; then
      wine "$BENCH_BEFORE/quantize_bench.exe" $name.ppm $n dither before.ppm </dev/null >/dev/null
      wine "$BENCH_BEFORE/quantize_bench.exe" $name.ppm $n plain before_plain.ppm </dev/null >/dev/null
      extra="before.ppm before_plain.ppm"
    fi
    $PY "$root/bench/mean_error.py" $name.ppm pq.png pq_plain.png im.png ours.ppm ours_plain.ppm $extra > m.txt
    line() { sed -n "$1p" m.txt | awk '{ printf "%s / %s / %s", $1, $2, $3 }'; }
    field() { sed -n "$1p" m.txt | cut -d' ' -f"$2"; }
    pqs=$(OMP_NUM_THREADS=1 best3 pngquant --force -o pq.png $n $name.png)
    before=""
    [ -n "$BENCH_BEFORE" ] && before=" $(line 6) |"
    echo "| $name | $n | $(line 1) | $(line 3) |$before $(line 4) | $(ratio $(field 4 1) $(field 1 1)), $(diff_ $(field 4 2) $(field 1 2)), $(ratio $(field 4 3) $(field 1 3)) | $pqs | $sd |"
    pb=""
    [ -n "$BENCH_BEFORE" ] && pb=" $(line 7) |"
    plain_rows="$plain_rows| $name | $n | $(line 2) |$pb $(line 5) | $(ratio $(field 5 1) $(field 2 1)) | $sp |
"
  done
done
echo
echo "Plain (pngquant --nofs, ours --no-dither): mean error / SSIM / blurred error; seconds"
echo
echo "| image | N | pngquant --nofs $before_head ours | ours / pngquant error | ours s |"
echo "|---|---|---|${before_rule}---|---|---|"
printf "%s" "$plain_rows"
echo
echo "Seconds on a large image: Pillow's photo-like image (bench/make_images.py) at 4000 x 4000"
echo
[ -f big.ppm ] || { $PY "$root/bench/make_images.py" photo24 4000 4000 big.png && $IM big.png big.ppm; }
echo "| N | pngquant | ours, dithered | ours, plain |"
echo "|---|---|---|---|"
for n in 16 256; do
  pqs=$(OMP_NUM_THREADS=1 best3 pngquant --force -o pq.png $n big.png)
  sd=$(wine "$BENCH" big.ppm $n dither ours.ppm </dev/null | tr -d '\r')
  sp=$(wine "$BENCH" big.ppm $n plain ours_plain.ppm </dev/null | tr -d '\r')
  echo "| $n | $pqs | $sd | $sp |"
done
echo
echo "load: $(uptime)"
