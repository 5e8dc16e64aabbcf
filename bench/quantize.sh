#!/bin/sh
# The quantizer benchmark, run by hand (not in CI): mean error of the
# converter's colour reduction to 16 and 256 colours against ImageMagick's
# `convert IN -colors N` (its default dithering, Riemersma in ImageMagick 6),
# `-dither FloydSteinberg` and `+dither`, on photo-like images:
#   photo     Pillow's photo-like image (bench/make_images.py photo24), 1024 x 768
#   photo4000 the same at 4000 x 4000 (also the time figure)
#   own       a real photograph of your own, when BENCH_PHOTO names one
#   rose      ImageMagick's built-in photograph `rose:`, 70 x 46
# Mean error (bench/mean_error.py): the mean absolute difference per channel
# sample, 0-255, between the original and the reduced image, both read with
# Pillow.  Ours runs under Wine (bench/quantize_bench.cpp): with error
# diffusion (Floyd-Steinberg, as `--depth 4|8` will by default) and without
# (`--no-dither`).  Goal: ours at most 1.1 x ImageMagick's, diffused against
# the better of its two dithered results, plain against `+dither`.
#
# Seconds: ours, the quantizer alone (best of 3, i686 code under Wine);
# ImageMagick, its whole process writing no file (`null:`).  Scratch files
# go to BENCH_DIR (default build/bench/quantize).
. "$(dirname "$0")/common.sh" quantize
BENCH="$BUILD_DIR/bin/quantize_bench.exe"

[ -f photo.ppm ] || { $PY "$root/bench/make_images.py" photo24 1024 768 photo.png && $IM photo.png photo.ppm; }
[ -f photo4000.ppm ] || { $PY "$root/bench/make_images.py" photo24 4000 4000 photo4000.png && $IM photo4000.png photo4000.ppm; }
[ -f rose.ppm ] || $IM rose: rose.ppm
images="photo photo4000"
if [ -n "$BENCH_PHOTO" ]; then
  $IM "$BENCH_PHOTO" -alpha off own.ppm
  images="$images own"
fi
images="$images rose"

im_seconds() { /usr/bin/time -f %e -o im.time "$IM" "$@" null: && cat im.time; }
# verdict OURS REFERENCE: the ratio and whether it meets the goal.
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { r = a / b; printf "%.2f %s", r, r <= 1.1 ? "met" : "MISSED" }'; }

echo "Mean error (0-255 per channel sample) and seconds; colours: distinct colours in the result"
echo
echo "| image | N | IM default | IM -dither FloydSteinberg | IM +dither | ours, diffused | ours, plain | diffused / IM dithered | plain / IM +dither | ours s diffused / plain | IM s default / FS / +dither |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for name in $images; do
  for n in 16 256; do
    $IM $name.ppm -colors $n im_default.png
    $IM $name.ppm -dither FloydSteinberg -colors $n im_fs.png
    $IM $name.ppm +dither -colors $n im_plain.png
    td=$(wine "$BENCH" $name.ppm $n dither ours_dither.ppm </dev/null | tr -d '\r')
    tp=$(wine "$BENCH" $name.ppm $n plain ours_plain.ppm </dev/null | tr -d '\r')
    set -- $($PY "$root/bench/mean_error.py" $name.ppm im_default.png im_fs.png im_plain.png ours_dither.ppm ours_plain.ppm)
    ed=$1 cd=$2 efs=$3 cfs=$4 ep=$5 cp=$6 od=$7 cod=$8 op=$9 shift 9; cop=$1
    best=$(awk -v a="$ed" -v b="$efs" 'BEGIN { print a < b ? a : b }')
    ims="$(im_seconds $name.ppm -colors $n) / $(im_seconds $name.ppm -dither FloydSteinberg -colors $n) / $(im_seconds $name.ppm +dither -colors $n)"
    echo "| $name | $n | $ed ($cd) | $efs ($cfs) | $ep ($cp) | $od ($cod) | $op ($cop) | $(verdict $od $best) | $(verdict $op $ep) | $td / $tp | $ims |"
  done
done
