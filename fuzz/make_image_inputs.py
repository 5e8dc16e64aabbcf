#!/usr/bin/python3
"""Writes real PNG and JPEG files made by Pillow and ImageMagick into the
seed corpora fuzz/corpus/png/ and fuzz/corpus/jpeg/, and for each PNG
the pixels a peer reads from it into tests/native/png_reference/<name>.pix:

    "<width> <height> <channels> <palette entries>\\n", palette (RGB), pixels

Pillow gives the pixels, except for 16-bit colour, which Pillow cuts to
8 bits: there ImageMagick's 16-bit samples, rounded to nearest.  Needs
Debian's python3 with python3-pil, and ImageMagick.  The files are
committed; run it again only to change them.
"""
import io
import os
import subprocess

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
PNG = os.path.join(HERE, "corpus", "png")
JPEG = os.path.join(HERE, "corpus", "jpeg")
REF = os.path.join(HERE, "..", "tests", "native", "png_reference")
W, H = 23, 17


def photo(mode="RGB"):
    im = Image.new("RGB", (W, H))
    im.putdata([((x * 11 + y * 3) % 256, (y * 15) % 256, (x * y * 7) % 256) for y in range(H) for x in range(W)])
    return im.convert(mode)


def reference(name, width, height, channels, palette, pixels):
    with open(os.path.join(REF, name + ".pix"), "wb") as f:
        f.write(b"%d %d %d %d\n" % (width, height, channels, len(palette) // 3))
        f.write(bytes(palette) + bytes(pixels))


def pillow_png(name, im, **save):
    path = os.path.join(PNG, name + ".png")
    im.save(path, **save)
    back = Image.open(path)
    back.load()
    if back.mode == "1":
        back = back.convert("L")
    if back.mode == "I":  # 16-bit grey: rounded as the reader does
        pixels = [(v * 255 + 32767) // 65535 for v in back.getdata()]
        reference(name, W, H, 1, b"", pixels)
        return
    channels = {"L": 1, "P": 1, "LA": 2, "RGB": 3, "RGBA": 4}[back.mode]
    palette = b""
    if back.mode == "P":
        entries = len(back.palette.getdata()[1]) // 3
        palette = back.getpalette()[: 3 * entries]
    data = back.tobytes()
    reference(name, W, H, channels, palette, data)


def magick_png(name, source, *options, rounded16=False, mode="RGB"):
    path = os.path.join(PNG, name + ".png")
    ppm = io.BytesIO()
    source.save(ppm, "PPM")
    subprocess.run(["convert", "ppm:-", *options, path], input=ppm.getvalue(), check=True)
    if rounded16:
        raw = subprocess.run(["convert", path, "-depth", "16", "rgb:-"], capture_output=True, check=True).stdout
        samples = [raw[i] << 8 | raw[i + 1] for i in range(0, len(raw), 2)]
        reference(name, W, H, 3, b"", [(v * 255 + 32767) // 65535 for v in samples])
        return
    back = Image.open(path).convert(mode)
    reference(name, W, H, len(mode), b"", back.tobytes())


def main():
    for d in (PNG, JPEG, REF):
        os.makedirs(d, exist_ok=True)
    im = photo()
    pillow_png("pillow_rgb", im)
    rgba = im.copy()
    rgba.putalpha(photo("L"))
    pillow_png("pillow_rgba", rgba)
    pillow_png("pillow_la", photo("LA"))
    pillow_png("pillow_grey", photo("L"))
    pillow_png("pillow_1bit", photo("1"))
    pillow_png("pillow_indexed", im.quantize(7), transparency=bytes([0, 128, 255]))
    grey16 = Image.new("I", (W, H))
    grey16.putdata([(x * 2851 + y * 977) % 65536 for y in range(H) for x in range(W)])
    pillow_png("pillow_grey16", grey16)
    magick_png("magick_interlaced", im, "-interlace", "PNG")
    magick_png("magick_grey2_interlaced", im, "-colorspace", "gray", "-depth", "2", "-interlace", "PNG",
               "-define", "png:color-type=0", "-define", "png:bit-depth=2", mode="L")
    magick_png("magick_rgb16", im, "-depth", "16", "-define", "png:bit-depth=16", rounded16=True)
    jpeg_inputs(im)


def jpeg_inputs(im):
    """The JPEG target's seeds: an option byte of 0 (damage refused, the
    largest pixel limit), then a file of Pillow's or of Debian's cjpeg and
    jpegtran: baseline, 4:4:4, progressive, grey, CMYK, restart markers,
    arithmetic coding."""
    def save(name, data):
        with open(os.path.join(JPEG, name), "wb") as f:
            f.write(b"\0" + data)

    def pillow(image, **options):
        out = io.BytesIO()
        image.save(out, "JPEG", **options)
        return out.getvalue()

    save("pillow_baseline.jpg", pillow(im, quality=85))
    save("pillow_444.jpg", pillow(im, quality=95, subsampling=0))
    save("pillow_progressive.jpg", pillow(im, quality=85, progressive=True))
    save("pillow_grey.jpg", pillow(photo("L"), quality=85))
    save("pillow_grey_progressive.jpg", pillow(photo("L"), quality=85, progressive=True))
    save("pillow_cmyk.jpg", pillow(im.convert("CMYK"), quality=85))
    ppm = io.BytesIO()
    im.save(ppm, "PPM")
    for name, options in (("cjpeg_restart.jpg", ["-restart", "1", "-sample", "2x1"]),
                          ("cjpeg_arithmetic.jpg", ["-arithmetic"]),
                          ("cjpeg_arithmetic_progressive.jpg", ["-arithmetic", "-progressive"])):
        save(name, subprocess.run(["cjpeg", *options], input=ppm.getvalue(), capture_output=True,
                                  check=True).stdout)

if __name__ == "__main__":
    main()
