"""Test images for the converter benchmark, made with Pillow.

usage: /usr/bin/python3 make_images.py KIND WIDTH HEIGHT OUT.png
  photo24  smooth gradients, soft texture and fine grain, red-green-blue
  photo8   the same reduced to a palette of 256 colours (indexed PNG)
  flat8    a few large areas of 16 colours (indexed PNG)
  dither1  a grey photo-like image dithered to black and white (1 bit)
"""
import sys

from PIL import Image, ImageChops, ImageDraw


def photo(w, h):
    ramp = Image.linear_gradient("L")
    channels = [
        ramp.resize((w, h)),
        ramp.rotate(90).resize((w, h)),
        Image.radial_gradient("L").resize((w, h)),
    ]
    out = []
    for i, c in enumerate(channels):
        texture = Image.effect_noise((max(w // 32, 1), max(h // 32, 1)), 60).resize((w, h), Image.BICUBIC)
        grain = Image.effect_noise((w, h), 4 + 2 * i)
        c = Image.blend(c, texture, 0.45)
        out.append(ImageChops.add(c, grain, 1.0, -128))
    return Image.merge("RGB", out)


def flat(w, h):
    im = Image.new("P", (w, h), 0)
    im.putpalette([v for i in range(16) for v in ((i * 53) % 256, (i * 97) % 256, (i * 151) % 256)])
    d = ImageDraw.Draw(im)
    for i in range(40):
        x, y = (i * 7919) % w, (i * 104729) % h
        box = [x, y, min(w - 1, x + w // 5 + i * 13), min(h - 1, y + h // 7 + i * 11)]
        (d.rectangle if i % 2 else d.ellipse)(box, fill=i % 16)
    return im


def main():
    kind, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    if kind == "photo24":
        im = photo(w, h)
    elif kind == "photo8":
        im = photo(w, h).quantize(256, method=Image.FASTOCTREE)
    elif kind == "flat8":
        im = flat(w, h)
    elif kind == "dither1":
        im = photo(w, h).convert("L").convert("1")
    else:
        sys.exit("unknown kind " + kind)
    im.save(out, compress_level=1)


main()
