"""How near reduced images are to their original, as the quantizer benchmark
reports it.

usage: /usr/bin/python3 mean_error.py ORIGINAL REDUCED...

For each REDUCED image (any format Pillow reads, palette or not) prints one
line of four figures against ORIGINAL, both taken as red, green and blue
(alpha plays no part):
  mean error     the mean absolute difference per channel sample (0-255);
  SSIM           structural similarity (scikit-image's, the three channels
                 averaged, data range 255; 1 is identical);
  blurred error  the mean error of the two images each blurred by a Gaussian
                 of sigma 2 pixels: how true the tone is from a distance,
                 where the dot pattern of dithering disappears but bands
                 and shifts of colour stay;
  colours        the count of distinct colours in REDUCED.
Needs Debian's python3-pil, python3-numpy, python3-scipy and python3-skimage.
"""
import sys

import numpy
from PIL import Image
from scipy.ndimage import gaussian_filter
from skimage.metrics import structural_similarity

BLUR_SIGMA = 2.0


def pixels(path):
    return numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.float64)


def main():
    original = pixels(sys.argv[1])
    blurred = gaussian_filter(original, (BLUR_SIGMA, BLUR_SIGMA, 0))
    for path in sys.argv[2:]:
        reduced = pixels(path)
        if reduced.shape != original.shape:
            sys.exit("%s: %s, not %s" % (path, reduced.shape[1::-1], original.shape[1::-1]))
        error = numpy.abs(original - reduced).mean()
        ssim = structural_similarity(original, reduced, channel_axis=2, data_range=255)
        far = numpy.abs(blurred - gaussian_filter(reduced, (BLUR_SIGMA, BLUR_SIGMA, 0))).mean()
        colours = len(numpy.unique(reduced.reshape(-1, 3), axis=0))
        print("%.3f %.4f %.3f %d" % (error, ssim, far, colours))


main()
