#!/usr/bin/python3
"""The converter's BMP, TGA and GIF readers against Pillow on files that
ImageMagick, Pillow and netpbm write: the same pixels (as red, green, blue,
alpha) and, for an indexed file, the same indices and palette.

    readers_peers.py READ_DUMP
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

DUMP = os.path.abspath(sys.argv[1])
failures = []


def ours(path):
    run = subprocess.run([DUMP, path], capture_output=True)
    if run.returncode:
        raise RuntimeError(run.stderr.decode().strip())
    head, _, rest = run.stdout.partition(b"\n")
    w, h, c, p = map(int, head.split())
    return w, h, c, rest[: w * h * c], rest[w * h * c:w * h * c + 3 * p]


def rgba(w, h, c, pixels, palette):
    out = bytearray()
    for i in range(w * h):
        if c == 1 and palette:
            k = pixels[i]
            out += (palette[3 * k:3 * k + 3] if 3 * k < len(palette) else b"\0\0\0") + b"\xff"
        elif c == 1:
            out += bytes([pixels[i]] * 3) + b"\xff"
        elif c == 3:
            out += pixels[3 * i:3 * i + 3] + b"\xff"
        else:
            out += pixels[4 * i:4 * i + 4]
    return bytes(out)


def check(label, path, indexed=None):
    try:
        w, h, c, pixels, palette = ours(path)
    except RuntimeError as e:
        failures.append("%s: refused: %s" % (label, e))
        return
    peer = Image.open(path)
    if (w, h) != peer.size:
        failures.append("%s: size %dx%d, Pillow %dx%d" % (label, w, h, *peer.size))
        return
    if rgba(w, h, c, pixels, palette) != peer.convert("RGBA").tobytes():
        failures.append("%s: pixels differ from Pillow's" % label)
    if indexed is not None and (c == 1 and bool(palette)) != indexed:
        failures.append("%s: indexed %s, expected %s" % (label, c == 1 and bool(palette), indexed))
    if indexed and peer.mode == "P":
        if pixels != peer.tobytes():
            failures.append("%s: indices differ from Pillow's" % label)
        if palette != bytes(peer.getpalette()[: len(palette)]):
            failures.append("%s: palette differs from Pillow's" % label)
    print("ok   %s (%dx%d, %d channel(s), %d palette entries)" % (label, w, h, c, len(palette) // 3))


def refused(path, cause):
    run = subprocess.run([DUMP, path], capture_output=True)
    got = run.stderr.decode().strip()
    if run.returncode != 1 or not got.startswith(cause):
        failures.append("%s: status %d, '%s', expected '%s'" % (path, run.returncode, got, cause))
    else:
        print("ok   %s refused: %s" % (path, got))


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    work = tempfile.mkdtemp()
    os.chdir(work)
    w, h = 37, 23  # odd: row padding everywhere
    photo = Image.new("RGB", (w, h))
    photo.putdata([((x * 7 + y * 3) % 256, (x * y) % 256, (255 - x * 5) % 256) for y in range(h) for x in range(w)])
    photo.save("photo.ppm")
    few = photo.quantize(13)
    few.save("few.png")
    few.convert("RGB").save("few.ppm")
    alpha = photo.copy()
    alpha.putalpha(Image.frombytes("L", (w, h), bytes((x * 11 + y) % 256 for y in range(h) for x in range(w))))
    alpha.save("alpha.png")
    # BMP: ImageMagick's header forms, depths and RLE8; Pillow's.
    sh("convert", "few.ppm", "-type", "Palette", "BMP3:im_p8.bmp")
    sh("convert", "few.ppm", "-type", "Palette", "-compress", "RLE", "BMP3:im_rle8.bmp")
    sh("convert", "few.ppm", "-colors", "2", "-type", "Palette", "-compress", "RLE", "BMP3:im_rle8_2.bmp")
    sh("convert", "photo.ppm", "-monochrome", "BMP3:im_1.bmp")
    sh("convert", "photo.ppm", "BMP3:im_24.bmp")
    sh("convert", "photo.ppm", "BMP:im_v5_24.bmp")
    sh("convert", "alpha.png", "BMP:im_v5_32a.bmp")
    sh("convert", "few.ppm", "-type", "Palette", "BMP2:im_os2.bmp")
    few.save("pil_p8.bmp")
    few.quantize(16).save("pil_p4_palette16.bmp")
    photo.convert("1").save("pil_1.bmp")
    photo.save("pil_24.bmp")
    for name, indexed in (("im_p8", True), ("im_rle8", True), ("im_rle8_2", True), ("im_1", True),
                          ("im_24", False), ("im_v5_24", False), ("im_v5_32a", False), ("im_os2", True),
                          ("pil_p8", True), ("pil_p4_palette16", True), ("pil_1", True), ("pil_24", False)):
        check("BMP " + name, name + ".bmp", indexed)
    # TGA: Pillow's and netpbm's (ImageMagick 6 writes its rows upside down).
    for rle in (False, True):
        tag = "_rle" if rle else ""
        photo.save("pil_24%s.tga" % tag, rle=rle)
        alpha.save("pil_32a%s.tga" % tag, rle=rle)
        photo.convert("L").save("pil_grey%s.tga" % tag, rle=rle)
        few.save("pil_cmap%s.tga" % tag, rle=rle)
        for name, indexed in (("pil_24", False), ("pil_32a", False), ("pil_grey", False), ("pil_cmap", True)):
            check("TGA " + name + tag, name + tag + ".tga", indexed)
    for opt, indexed in (("-rgb", False), ("-cmap", True), ("-mono", False)):
        for rle in ("", "-norle"):
            name = "ppm%s%s.tga" % (opt, rle)
            with open("few.ppm", "rb") as src, open(name, "wb") as dst:
                subprocess.run(["ppmtotga", opt] + ([rle] if rle else []), stdin=src, stdout=dst, check=True,
                               stderr=subprocess.DEVNULL)
            check("TGA " + name, name, indexed)
    # GIF: ImageMagick's and Pillow's, interlaced, with transparency, large.
    sh("convert", "few.ppm", "im.gif")
    sh("convert", "few.ppm", "-interlace", "GIF", "im_interlaced.gif")
    sh("convert", "few.ppm", "-transparent", "rgb(%d,%d,%d)" % few.convert("RGB").getpixel((0, 0)), "im_transparent.gif")
    sh("convert", "photo.ppm", "-resize", "900x700!", "im_large.gif")
    sh("convert", "-size", "2000x1500", "xc:white", "im_blank.gif")
    few.save("pil.gif")
    few.save("pil_interlaced.gif", interlace=True)
    few.save("pil_transparent.gif", transparency=3)
    for name, indexed in (("im", True), ("im_interlaced", True), ("im_transparent", False), ("im_large", True),
                          ("im_blank", True), ("pil", True), ("pil_interlaced", True), ("pil_transparent", False)):
        check("GIF " + name, name + ".gif", indexed)
    # Cut files: refused with the rows counted exactly.
    data = open("im_24.bmp", "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    stride = (w * 3 + 3) // 4 * 4
    cut = "cut_24.bmp"
    open(cut, "wb").write(data[: offset + 10 * stride + 5])
    refused(cut, "truncated: 13 of 23 rows missing")
    open("cut.gif", "wb").write(open("im_large.gif", "rb").read()[:3000])
    refused("cut.gif", "truncated: LZW data ends, ")
    os.chdir("/")
    shutil.rmtree(work)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
