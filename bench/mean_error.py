"""Mean error of reduced images, as the quantizer benchmark reports it.

usage: /usr/bin/python3 mean_error.py ORIGINAL REDUCED...

For each REDUCED image (any format Pillow reads, palette or not), prints the
mean absolute difference per channel sample between it and ORIGINAL: the
sum of |original - reduced| over every pixel's red, green and blue sample
(0-255; alpha plays no part), divided by three times the pixel count.  Also
prints the count of distinct colours in REDUCED.
"""
import sys

from PIL import Image, ImageChops, ImageStat


def main():
    original = Image.open(sys.argv[1]).convert("RGB")
    for path in sys.argv[2:]:
        reduced = Image.open(path).convert("RGB")
        if reduced.size != original.size:
            sys.exit("%s: %s, not %s" % (path, reduced.size, original.size))
        # Every band has the same pixel count, so the mean of the three band
        # means is the mean over all samples.
        error = sum(ImageStat.Stat(ImageChops.difference(original, reduced)).mean) / 3
        colours = len(reduced.getcolors(1 << 24))
        print("%.2f %d" % (error, colours))


main()
