#!/usr/bin/python3
"""rasconv on small damaged and odd inputs, under Wine.

One table: each case writes its input as bytes (BMP, TGA, GIF, PNG, JPEG,
netpbm or Sun raster), runs one rasconv command and states the exact
outcome: the exit status, every line on standard error, and where an
image is written its pixels, read back by Pillow (Sun raster files of 1, 8
and 24 bits directly, every other through `rasconv decode` to PNG or PAM,
which the peer tests hold to netpbm, ImageMagick and Pillow).

Arguments: RASCONV_EXE WINE_RUN (interop.py).
"""
import io
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

from interop import check, finish, run_rasconv

LIMIT = 1 << 30


def rasconv(*args):
    """Exit status, rasconv's messages (the lines that begin "rasconv: ")
    and every output line."""
    rc, text = run_rasconv(*args)
    out = text.splitlines()
    return rc, [l for l in out if l.startswith("rasconv: ")], out


# ---- inputs ----

def bmp(w, h, bits, compression, table, data, colors_used=0):
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, compression, len(data), 2835, 2835, colors_used, 0)
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data


def bgr0(*colours):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in colours)


def tga(kind, w, h, depth, data, cmap=b"", map_entries=0, map_bits=0, descriptor=0x20):
    return struct.pack("<BBBHHBHHHHBB", 0, 1 if map_entries else 0, kind, 0, map_entries, map_bits, 0, 0, w, h,
                       depth, descriptor) + cmap + data


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(w, h, bits, colour, rows, extra=b""):
    """A PNG of filter-0 rows (bytes each), with chunks `extra` before IDAT."""
    ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, bits, colour, 0, 0, 0))
    idat = chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows)))
    return b"\x89PNG\r\n\x1a\n" + ihdr + extra + idat + chunk(b"IEND", b"")


def sun(w, h, depth, data, rtype=1, cmap=b""):
    return struct.pack(">8I", 0x59A66A95, w, h, depth, len(data), rtype, 1 if cmap else 0, len(cmap)) + cmap + data


def pillow_bytes(image, fmt, **kw):
    out = io.BytesIO()
    image.save(out, fmt, **kw)
    return out.getvalue()


def sun_depth_and_map(path):
    """The depth and colour map (as RGB triples) of a Sun raster file."""
    data = open(path, "rb").read()
    depth, maplength = struct.unpack(">I", data[12:16])[0], struct.unpack(">I", data[28:32])[0]
    n = maplength // 3
    m = data[32:32 + maplength]
    return depth, [(m[i], m[n + i], m[2 * n + i]) for i in range(n)]


def pixels_of(path, mode="RGB"):
    im = Image.open(path)
    return im.size, im.convert(mode).tobytes()


def decoded(ras, mode="RGB", *options):
    """The pixels of a Sun raster file as rasconv decode gives them to PNG."""
    out = ras + ".back.png"
    rc, _, _ = rasconv("decode", ras, out, *options)
    return pixels_of(out, mode) if rc == 0 else ("decode exit", rc)


def rgb(*colours):
    return b"".join(bytes(c) for c in colours)


# ---- the fixtures ----

RED, BLUE, GREEN, WHITE, BLACK = (255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 255), (0, 0, 0)

# 24-bit BMP 3 x 30, bottom-up, 12-byte rows; file row r, pixel x is (8r, 80x, 200).
BMP24_ROWS = [b"".join(bytes((200, 80 * x, 8 * r)) for x in range(3)) + b"\0\0\0" for r in range(30)]
BMP24_CUT = bmp(3, 30, 24, 0, b"", b"".join(BMP24_ROWS[:10]))
# the image rows 0..19 missing (black), 20..29 the file's rows 9..0
BMP24_KEPT = ((3, 30), rgb(*[BLACK] * 60) + b"".join(bytes((8 * r, 80 * x, 200)) for r in range(9, -1, -1)
                                                     for x in range(3)))

# 8-bit RLE BMP 4 x 2 with three colours: bottom row a run of 1s, top row the
# literal indices 0 1 2 1.
RLE8 = bmp(4, 2, 8, 1, bgr0(RED, GREEN, BLUE), bytes((4, 1, 0, 0, 0, 4, 0, 1, 2, 1, 0, 1)), 3)
RLE8_CUT = bmp(4, 2, 8, 1, bgr0(RED, GREEN, BLUE), bytes((4, 1, 0, 0)), 3)  # the top row missing
# 4-bit RLE BMP 4 x 1, two colours: a run alternating 0 and 1.
RLE4 = bmp(4, 1, 4, 2, bgr0(RED, BLUE), bytes((4, 0x01, 0, 1)), 2)
# 4-bit BMP 4 x 2 whose table holds two colours: indices 0 1 0 1 / 1 1 0 0 (top row last).
PAL4 = bmp(4, 2, 4, 0, bgr0(RED, BLUE), bytes((0x11, 0x00, 0, 0, 0x01, 0x01, 0, 0)), 2)

# Colour-mapped TGA 3 x 1 (top-down) with five 24-bit entries, indices 4 0 2.
TGA_MAP = [(10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120), (130, 140, 150)]
TGA_MAPPED = tga(1, 3, 1, 8, bytes((4, 0, 2)), b"".join(bytes((b, g, r)) for r, g, b in TGA_MAP), 5, 24)
TGA_CUT = tga(2, 4, 4, 24, bytes(12))  # one row of four
TGA_RLE_CUT = tga(10, 4, 4, 24, bytes((0x83, 1, 2, 3, 0x83, 4, 5, 6)))  # two rows of four
TGA_BOMB = tga(10, 65535, 65535, 24, bytes((0xFF, 0, 0, 0)) * 10)

# GIF 4 x 4, a 2-colour table, the file ending after the LZW code size.
GIF_CUT = b"GIF89a" + struct.pack("<HHBBB", 4, 4, 0x80, 0, 0) + rgb(RED, BLUE) + b"\x2c" + \
    struct.pack("<HHHHB", 0, 0, 4, 4, 0) + b"\x02"


def gif_indexed(transparency=None):
    im = Image.new("P", (4, 2))
    im.putpalette([c for i in range(8) for c in ((i * 30) % 256, (i * 70) % 256, (255 - i * 20) % 256)])
    im.putdata([0, 1, 2, 3, 4, 5, 6, 7])
    kw = {"transparency": transparency} if transparency is not None else {}
    return pillow_bytes(im, "GIF", optimize=False, **kw)


# PNGs
PNG_PAST_PLTE = png(4, 1, 8, 3, [bytes((0, 1, 3, 2))], chunk(b"PLTE", rgb(RED, BLUE)))
PNG_GOOD = png(2, 2, 8, 2, [rgb(RED, GREEN), rgb(BLUE, WHITE)])
PNG_BAD_CRC = PNG_GOOD[:PNG_GOOD.index(b"IDAT") + 6] + bytes((PNG_GOOD[PNG_GOOD.index(b"IDAT") + 6] ^ 1,)) + \
    PNG_GOOD[PNG_GOOD.index(b"IDAT") + 7:]
PNG_3BIT = png(1, 1, 3, 0, [b"\0"])


def png_declaring(w, h, colour):
    """A PNG that declares w x h and holds a few rows' worth of data."""
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(bytes(4096))) + chunk(b"IEND", b"")


PNG_HUGE = png_declaring(100000, 100000, 2)
PNG_WIDE_GREY = png_declaring(40000, 30000, 0)
RGBA = bytes((255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 200))
PNG_RGBA = png(2, 2, 8, 6, [RGBA[:8], RGBA[8:]])
PNG_TRNS = png(3, 1, 8, 3, [bytes((0, 1, 2))], chunk(b"PLTE", rgb(RED, GREEN, BLUE)) + chunk(b"tRNS", bytes((0, 128))))
PNG_GREY_ALPHA = png(2, 1, 8, 4, [bytes((50, 255, 200, 7))])
SIXTEEN = (0x0080, 0x807F, 0x80FF, 0xFFFF)
PNG_16 = png(4, 1, 16, 0, [b"".join(struct.pack(">H", v) for v in SIXTEEN)])
PGM_16 = b"P5\n4 1\n65535\n" + b"".join(struct.pack(">H", v) for v in SIXTEEN)
SIXTEEN_8 = bytes((v * 255 + 32767) // 65535 for v in SIXTEEN)


def jpeg_cut():
    im = Image.new("RGB", (64, 64))
    im.putdata([((x * 4) % 256, (y * 4) % 256, (x * y) % 256) for y in range(64) for x in range(64)])
    data = pillow_bytes(im, "JPEG", quality=90)
    return data[:len(data) // 2]


# Sun raster: 8 bits 4 x 3, a map of two entries (black, (1, 2, 3)), rows 0 1 1 0 / 1 0 0 1 / 1 1 1 1.
MAP2 = bytes((0, 1, 0, 2, 0, 3))
RAS_ROWS = bytes((0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1))
RAS_CUT = sun(4, 3, 8, RAS_ROWS[:8], cmap=MAP2)
RAS_TRAILING = sun(4, 3, 8, RAS_ROWS + b"\0\0", cmap=MAP2)
RAS_PAST_MAP = sun(4, 3, 8, RAS_ROWS[:8] + bytes((1, 5, 1, 1)), cmap=MAP2)
E0, E1 = (0, 0, 0), (1, 2, 3)
RAS_CUT_PIXELS = ((4, 3), rgb(E0, E1, E1, E0, E1, E0, E0, E1, E0, E0, E0, E0))
RAS_PAST_MAP_PIXELS = ((4, 3), rgb(E0, E1, E1, E0, E1, E0, E0, E1, E1, E0, E1, E1))
RAS_HUGE = struct.pack(">8I", 0x59A66A95, 65535, 65535, 32, 0, 2, 0, 0)
RAS_MILLION = struct.pack(">8I", 0x59A66A95, 1000, 1000, 8, 0, 1, 0, 0)
RAS_BOMB = struct.pack(">8I", 0x59A66A95, 2000, 2000, 8, 0, 1, 0, 0)
RAS_EMPTY = sun(0, 4, 8, b"")
# 1-bit 65535 x 65535 with 120 KB of data (within the ratio, over the limit);
# 30000 x 30000 8-bit with 30 bytes (far over the ratio).
RAS_BOMB_1BIT = struct.pack(">8I", 0x59A66A95, 65535, 65535, 1, 0, 1, 0, 0) + bytes(120000)
RAS_BOMB_30000 = struct.pack(">8I", 0x59A66A95, 30000, 30000, 8, 0, 1, 0, 0) + bytes(30)

# BMP damage: an RLE8 run past its row (2 x 1: a run of 5), a delta past the
# last row, indices beyond a 2-entry table, a colorsUsed far above the 2
# entries present.
BMP_RUN_PAST = bmp(2, 1, 8, 1, bgr0(RED, BLUE, GREEN), bytes((5, 1, 0, 1)), 3)
BMP_DELTA_PAST = bmp(2, 2, 8, 1, bgr0(RED, BLUE, GREEN), bytes((2, 1, 0, 2, 0, 2, 0, 1)), 3)
BMP_BEYOND = bmp(3, 1, 8, 0, bgr0(RED, BLUE), bytes((1, 5, 0, 0)))
BMP_CLAIM = bmp(2, 1, 8, 0, bgr0(RED, BLUE), bytes((1, 0, 0, 0)), 305402420)


def gif_codes(min_code_size, codes, width, table=b"", w=2, h=1):
    """A GIF of one image: the codes all `width` bits (none grows the table
    to the next width), after a global table when `table` is given."""
    bits = count = 0
    packed = bytearray()
    for c in codes:
        bits |= c << count
        count += width
        while count >= 8:
            packed.append(bits & 255)
            bits >>= 8
            count -= 8
    if count:
        packed.append(bits)
    flags = (0x80 | (len(table) // 3).bit_length() - 2) if table else 0
    return b"GIF89a" + struct.pack("<HHBBB", w, h, flags, 0, 0) + table + b"\x2c" + \
        struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes((min_code_size, len(packed))) + bytes(packed) + b"\0\x3b"


# Minimum code size 11: clear 2048, indices 0 and 1, end 2049, all 12 bits.
GIF_CODE_SIZE_11 = gif_codes(11, [2048, 0, 1, 2049], 12, rgb(RED, BLUE))
# No colour table at all: indices 0 and 3 of the grey ramp.
GIF_NO_TABLE = gif_codes(2, [4, 0, 3, 5], 3)
# Index 3 of a 2-entry table.
GIF_BEYOND = gif_codes(2, [4, 0, 3, 5], 3, rgb(RED, BLUE))
# A PNG whose zlib check value is wrong (the IDAT CRC made right again).
PNG_BAD_ADLER = png(2, 2, 8, 2, [rgb(RED, GREEN), rgb(BLUE, WHITE)])
_z = PNG_BAD_ADLER.index(b"IDAT")
_n = struct.unpack(">I", PNG_BAD_ADLER[_z - 4:_z])[0]
_body = PNG_BAD_ADLER[_z + 4:_z + 4 + _n - 1] + bytes((PNG_BAD_ADLER[_z + 3 + _n] ^ 1,))
PNG_BAD_ADLER = PNG_BAD_ADLER[:_z - 4] + chunk(b"IDAT", _body) + chunk(b"IEND", b"")
RAS_HIGH_WIDTH = sun(0x10004, 3, 8, RAS_ROWS, cmap=MAP2)
RAS_STRICT_LINE = "rasconv: cut.ras: truncated: 1 of 3 rows missing (4 bytes short)"


RAS_CLEAN = sun(4, 3, 8, RAS_ROWS, cmap=MAP2)
PPM_OPAQUE = b"P6\n3 1\n255\n" + rgb(RED, GREEN, BLUE)
PGM_OPAQUE = b"P5\n2 1\n255\n\x10\xf0"
# 40000 x 30000 grey whose IDAT holds two rows, cut before IEND: more pixels
# than its data could give, yet truncated rather than a bomb (its rows are
# counted without a pixel buffer) unless over the caller's limit.
PNG_CUT_BOMB = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 40000, 30000, 8, 0, 0, 0, 0)) + \
    chunk(b"IDAT", zlib.compress(bytes(2 * 40001)))


def jpeg_small():
    return pillow_bytes(Image.new("RGB", (8, 4), (200, 100, 50)), "JPEG", quality=90)


def limit_cases():
    """--max-pixels N takes an image of exactly N pixels and refuses one of
    N + 1: in decode and in each reader of encode."""
    inputs = [("decode", "ok.ras", RAS_CLEAN, 4, 3), ("encode", "ok.png", PNG_GOOD, 2, 2),
              ("encode", "rle8.bmp", RLE8, 4, 2), ("encode", "map.tga", TGA_MAPPED, 3, 1),
              ("encode", "in.gif", gif_indexed(), 4, 2), ("encode", "ok.ppm", PPM_OPAQUE, 3, 1),
              ("encode", "ok.jpg", jpeg_small(), 8, 4)]
    table = []
    for command, file, data, w, h in inputs:
        n = w * h
        def sized(out, command=command, size=(w, h)):
            return os.path.exists(out) and (pixels_of(out) if command == "decode" else decoded(out))[0] == size
        table.append(("%s %s of exactly --max-pixels" % (command, file), file, data,
                    [command, "IN", "OUT", "--max-pixels", str(n)], 0, [], sized))
        table.append(("%s %s one pixel over --max-pixels" % (command, file), file, data,
                    [command, "IN", "OUT", "--max-pixels", str(n - 1)], 1,
                    ["rasconv: %s: image too large: %d x %d pixels, limit %d pixels" % (file, w, h, n - 1)],
                    no_output))
    # The PNG reader's own look at the limit, for a file over the ratio.
    table.append(("PNG cut bomb of exactly --max-pixels: truncated", "cutbomb.png", PNG_CUT_BOMB,
                ["encode", "IN", "OUT", "--max-pixels", "1200000000"], 1,
                ["rasconv: cutbomb.png: truncated: 29998 of 30000 rows missing"], no_output))
    table.append(("PNG cut bomb one pixel over --max-pixels", "cutbomb.png", PNG_CUT_BOMB,
                ["encode", "IN", "OUT", "--max-pixels", "1199999999"], 1,
                ["rasconv: cutbomb.png: image too large: 40000 x 30000 pixels, limit 1199999999 pixels"], no_output))
    return table


def opaque_at_32(size, rgb_pixels):
    """A 32-bit output of an opaque input: every pad byte 255, so that
    decode --alpha gives the image back opaque."""
    def verify(out):
        if not os.path.exists(out):
            return False
        data = open(out, "rb").read()
        depth, maplength = struct.unpack(">I", data[12:16])[0], struct.unpack(">I", data[28:32])[0]
        pads = data[32 + maplength::4]
        opaque = b"".join(rgb_pixels[i:i + 3] + b"\xff" for i in range(0, len(rgb_pixels), 3))
        return depth == 32 and len(pads) == size[0] * size[1] and set(pads) == {255} and \
            decoded(out, "RGBA", "--alpha") == (size, opaque)
    return verify


def written_as(depth, palette, size, pixels):
    """The Sun raster output has this depth and map (None: no map), and
    decodes to these pixels."""
    def verify(out):
        d, m = sun_depth_and_map(out)
        return (d, m if palette is not None else None, decoded(out)) == (depth, palette, (size, pixels))
    return verify


def reads_back(size, pixels):
    """Pillow reads these pixels from the Sun raster output itself."""
    return lambda out: pixels_of(out) == (size, pixels)


def alpha_round_trip(size, rgba):
    return lambda out: sun_depth_and_map(out)[0] == 32 and decoded(out, "RGBA", "--alpha") == (size, rgba)


def gif_palette_kept(out):
    src = Image.open("in.gif")
    pal = src.getpalette()[:24]
    depth, m = sun_depth_and_map(out)
    return depth == 4 and m == [tuple(pal[3 * i:3 * i + 3]) for i in range(8)] and \
        decoded(out) == pixels_of("in.gif")


def same_as_pgm16(out):
    rc, _, _ = rasconv("encode", "ref.pgm", "ref.ras")
    return rc == 0 and decoded(out, "L") == ((4, 1), SIXTEEN_8) == decoded("ref.ras", "L")


def checks_clean(out):
    rc, _, text = rasconv("check", out)
    return rc == 0 and text == []


def png_out(size, pixels, mode="RGB"):
    return lambda out: pixels_of(out, mode) == (size, pixels)


def pam_rgba(size, rgba):
    def verify(out):
        data = open(out, "rb").read()
        head = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % size
        return data == head.encode() + rgba
    return verify


def no_output(out):
    return not os.path.exists(out)


def pam_alpha_file():
    """A 32-bit Sun raster file of PNG_RGBA, made by encode."""
    open("rgba.png", "wb").write(PNG_RGBA)
    rasconv("encode", "rgba.png", "rgba.ras")
    return open("rgba.ras", "rb").read()


# name, input file name, its bytes, arguments after (IN OUT), exit status,
# stderr lines, the check of the output (None: no output expected).
# "IN" and "OUT" in the arguments stand for the input and the output.
def cases():
    return [
        # encode: damage refused with the reader's cause, or kept with a warning
        ("BMP cut", "cut.bmp", BMP24_CUT, ["encode", "IN", "OUT"], 1,
         ["rasconv: cut.bmp: truncated: 20 of 30 rows missing"], no_output),
        ("BMP cut kept", "cut.bmp", BMP24_CUT, ["encode", "IN", "OUT", "--keep-damaged"], 3,
         ["rasconv: cut.bmp: truncated: 20 of 30 rows missing"], reads_back(*BMP24_KEPT)),
        ("RLE8 BMP cut kept", "cut8.bmp", RLE8_CUT, ["encode", "IN", "OUT", "--keep-damaged"], 3,
         ["rasconv: cut8.bmp: truncated: RLE8 data ends, 1 of 2 rows missing"],
         written_as(4, [RED, GREEN, BLUE], (4, 2), rgb(*[RED] * 4 + [GREEN] * 4))),
        ("BMP of JPEG data", "jpeg.bmp", bmp(1, 1, 24, 4, b"", bytes(4)), ["encode", "IN", "OUT"], 1,
         ["rasconv: jpeg.bmp: unsupported compression: BI_JPEG"], no_output),
        ("TGA cut", "cut.tga", TGA_CUT, ["encode", "IN", "OUT"], 1,
         ["rasconv: cut.tga: truncated: 3 of 4 rows missing"], no_output),
        ("RLE TGA cut", "cutrle.tga", TGA_RLE_CUT, ["encode", "IN", "OUT"], 1,
         ["rasconv: cutrle.tga: truncated: RLE data ends, 2 of 4 rows missing"], no_output),
        ("GIF cut", "cut.gif", GIF_CUT, ["encode", "IN", "OUT"], 1,
         ["rasconv: cut.gif: truncated: LZW data ends, 4 of 4 rows missing"], no_output),
        ("GIF cut kept: not one row", "cut.gif", GIF_CUT, ["encode", "IN", "OUT", "--keep-damaged"], 1,
         ["rasconv: cut.gif: truncated: LZW data ends, 4 of 4 rows missing"], no_output),
        ("PPM cut", "cut.ppm", b"P6\n5 5\n255\nabc", ["encode", "IN", "OUT"], 1,
         ["rasconv: cut.ppm: truncated: 5 of 5 rows missing"], no_output),
        ("PNG bad CRC", "crc.png", PNG_BAD_CRC, ["encode", "IN", "OUT"], 1,
         ["rasconv: crc.png: corrupt: CRC of IDAT chunk 1"], no_output),
        ("PNG cut", "cut.png", PNG_GOOD[:len(PNG_GOOD) - 20], ["encode", "IN", "OUT"], 1,
         ["rasconv: cut.png: truncated: IDAT data ends before its check value"], no_output),
        ("PNG cut kept", "cut.png", PNG_GOOD[:len(PNG_GOOD) - 20], ["encode", "IN", "OUT", "--keep-damaged"], 3,
         ["rasconv: cut.png: truncated: IDAT data ends before its check value"],
         reads_back((2, 2), rgb(RED, GREEN, BLUE, WHITE))),
        ("PNG bad CRC not kept", "crc.png", PNG_BAD_CRC, ["encode", "IN", "OUT", "--keep-damaged"], 1,
         ["rasconv: crc.png: corrupt: CRC of IDAT chunk 1"], no_output),
        ("JPEG cut", "cut.jpg", jpeg_cut(), ["encode", "IN", "OUT"], 1,
         [re.compile(r"rasconv: cut\.jpg: truncated: premature end of JPEG file, \d+ of 64 rows missing")], no_output),
        ("PNG 3 bits", "three.png", PNG_3BIT, ["encode", "IN", "OUT"], 1,
         ["rasconv: three.png: unsupported PNG bit depth 3"], no_output),
        ("PAM CMYK", "cmyk.pam", b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\0\0\0\0",
         ["encode", "IN", "OUT"], 1, ["rasconv: cmyk.pam: unsupported PAM tuple type CMYK (depth 4)"], no_output),
        ("PAM 5 channels", "five.pam", b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n\0\0\0\0\0",
         ["encode", "IN", "OUT"], 1, ["rasconv: five.pam: unsupported PAM depth 5"], no_output),
        ("text", "text.txt", b"plain text, not an image\n", ["encode", "IN", "OUT"], 1,
         ["rasconv: text.txt: not a PNG, JPEG, BMP, TGA, GIF, PBM, PGM, PPM or PAM image"], no_output),
        # bombs: refused before anything is allocated, with the numbers
        ("RLE TGA bomb", "bomb.tga", TGA_BOMB, ["encode", "IN", "OUT"], 1,
         ["rasconv: bomb.tga: image too large: 65535 x 65535 pixels, limit %d pixels" % LIMIT], no_output),
        ("RLE TGA bomb, no limit", "bomb.tga", TGA_BOMB, ["encode", "IN", "OUT", "--max-pixels", "0"], 1,
         ["rasconv: bomb.tga: image too large for its file: 65535 x 65535 pixels declared, 40 bytes of pixel "
          "data (more than 1000 pixels a byte)"], no_output),
        ("PNG 100000 square", "huge.png", PNG_HUGE, ["encode", "IN", "OUT"], 1,
         ["rasconv: huge.png: image too large: 100000 x 100000 pixels, limit %d pixels" % LIMIT], no_output),
        ("PNG 40000 x 30000 grey", "wide.png", PNG_WIDE_GREY, ["encode", "IN", "OUT"], 1,
         ["rasconv: wide.png: image too large: 40000 x 30000 pixels, limit %d pixels" % LIMIT], no_output),
        ("small limit", "ok.png", PNG_GOOD, ["encode", "IN", "OUT", "--max-pixels", "3"], 1,
         ["rasconv: ok.png: image too large: 2 x 2 pixels, limit 3 pixels"], no_output),
    ] + limit_cases() + [
        # palettes kept at the least depth; a map extended to the indices
        ("RLE8 BMP", "rle8.bmp", RLE8, ["encode", "IN", "OUT"], 0, [],
         written_as(4, [RED, GREEN, BLUE], (4, 2), rgb(RED, GREEN, BLUE, GREEN, GREEN, GREEN, GREEN, GREEN))),
        ("RLE4 BMP", "rle4.bmp", RLE4, ["encode", "IN", "OUT"], 0, [],
         written_as(1, [RED, BLUE], (4, 1), rgb(RED, BLUE, RED, BLUE))),
        ("4-bit BMP of two colours", "pal4.bmp", PAL4, ["encode", "IN", "OUT"], 0, [],
         written_as(1, [RED, BLUE], (4, 2), rgb(RED, BLUE, RED, BLUE, BLUE, BLUE, RED, RED))),
        ("mapped TGA", "map.tga", TGA_MAPPED, ["encode", "IN", "OUT"], 0, [],
         written_as(4, TGA_MAP, (3, 1), rgb(TGA_MAP[4], TGA_MAP[0], TGA_MAP[2]))),
        ("GIF of 8 colours", "in.gif", gif_indexed(), ["encode", "IN", "OUT"], 0, [], gif_palette_kept),
        # indices beyond the colour table: damage in every format that has
        # one; kept, the map gets black entries and the file checks clean
        ("PNG indices past PLTE", "past.png", PNG_PAST_PLTE, ["encode", "IN", "OUT"], 1,
         ["rasconv: past.png: corrupt: 2 pixels with an index beyond the colour table's 2 entries (highest index 3)"],
         no_output),
        ("PNG indices past PLTE kept", "past.png", PNG_PAST_PLTE, ["encode", "IN", "OUT", "--keep-damaged"], 3,
         ["rasconv: past.png: corrupt: 2 pixels with an index beyond the colour table's 2 entries (highest index 3)"],
         lambda out: checks_clean(out) and written_as(4, [RED, BLUE, BLACK, BLACK], (4, 1),
                                                      rgb(RED, BLUE, BLACK, BLACK))(out)),
        ("BMP indices beyond the table", "beyond.bmp", BMP_BEYOND, ["encode", "IN", "OUT"], 1,
         ["rasconv: beyond.bmp: corrupt: 1 pixel with an index beyond the colour table's 2 entries (highest index 5)"],
         no_output),
        ("BMP indices beyond the table kept", "beyond.bmp", BMP_BEYOND, ["encode", "IN", "OUT", "--keep-damaged"], 3,
         ["rasconv: beyond.bmp: corrupt: 1 pixel with an index beyond the colour table's 2 entries (highest index 5)"],
         lambda out: checks_clean(out) and written_as(4, [RED, BLUE] + [BLACK] * 4, (3, 1),
                                                      rgb(BLUE, BLACK, RED))(out)),
        ("GIF index beyond the table kept", "beyond.gif", GIF_BEYOND, ["encode", "IN", "OUT", "--keep-damaged"], 3,
         ["rasconv: beyond.gif: corrupt: 1 pixel with an index beyond the colour table's 2 entries (highest index 3)"],
         lambda out: checks_clean(out) and decoded(out) == ((2, 1), rgb(RED, BLACK))),
        # BMP runs, deltas and tables that the file does not hold
        ("BMP RLE8 run past the row", "run.bmp", BMP_RUN_PAST, ["encode", "IN", "OUT"], 1,
         ["rasconv: run.bmp: corrupt: RLE8 run past the end of a row"], no_output),
        ("BMP RLE8 run past the row kept", "run.bmp", BMP_RUN_PAST, ["encode", "IN", "OUT", "--keep-damaged"], 3,
         ["rasconv: run.bmp: corrupt: RLE8 run past the end of a row"],
         written_as(4, [RED, BLUE, GREEN], (2, 1), rgb(BLUE, BLUE))),
        ("BMP RLE8 delta past the image", "delta.bmp", BMP_DELTA_PAST, ["encode", "IN", "OUT"], 1,
         ["rasconv: delta.bmp: corrupt: RLE8 delta past the end of the image"], no_output),
        ("BMP table claimed, not there", "claim.bmp", BMP_CLAIM, ["encode", "IN", "OUT"], 1,
         ["rasconv: claim.bmp: corrupt: colour table of 256 entries declared, 2 present"], no_output),
        # GIF: every code size whose codes fit 12 bits; no table, a grey ramp
        ("GIF minimum code size 11", "eleven.gif", GIF_CODE_SIZE_11, ["encode", "IN", "OUT"], 0, [],
         written_as(1, [RED, BLUE], (2, 1), rgb(RED, BLUE))),
        ("GIF without a colour table", "grey.gif", GIF_NO_TABLE, ["encode", "IN", "OUT"], 0, [],
         lambda out: decoded(out) == ((2, 1), rgb(BLACK, (3, 3, 3)))),
        ("PNG bad check value not kept", "adler.png", PNG_BAD_ADLER, ["encode", "IN", "OUT", "--keep-damaged"], 1,
         ["rasconv: adler.png: corrupt: IDAT data check"], no_output),
        # repair: decode's limits, naming the input; a header alone refused
        ("repair 1-bit 65535 square", "bomb1.ras", RAS_BOMB_1BIT, ["repair", "IN", "OUT"], 1,
         ["rasconv: bomb1.ras: image too large: 65535 x 65535 pixels, limit %d pixels" % LIMIT], no_output),
        ("repair 30000 square in 30 bytes", "bomb30.ras", RAS_BOMB_30000, ["repair", "IN", "OUT", "--max-pixels", "0"], 1,
         ["rasconv: bomb30.ras: image too large for its file: 30000 x 30000 pixels declared, 30 bytes of pixel data "
          "(more than 1000 pixels a byte)"], no_output),
        ("repair --max-pixels", "cut.ras", RAS_CUT, ["repair", "IN", "OUT", "--max-pixels", "11"], 1,
         ["rasconv: cut.ras: image too large: 4 x 3 pixels, limit 11 pixels"], no_output),
        ("repair header only", "million.ras", RAS_MILLION, ["repair", "IN", "OUT"], 1,
         ["rasconv: million.ras: no pixel data: truncated: 1000 of 1000 rows missing (1000000 bytes short)"],
         no_output),
        ("16-bit PNG rounded as 16-bit PGM", "sixteen.png", PNG_16, ["encode", "IN", "OUT"], 0, [], same_as_pgm16),
        # alpha: kept in the pad byte, given back by decode --alpha
        ("RGBA PNG round trip", "rgba.png", PNG_RGBA, ["encode", "IN", "OUT"], 0, [],
         alpha_round_trip((2, 2), RGBA)),
        ("opaque colour at 32 bits", "ok.ppm", PPM_OPAQUE, ["encode", "IN", "OUT", "--depth", "32"], 0, [],
         opaque_at_32((3, 1), rgb(RED, GREEN, BLUE))),
        ("opaque grey at 32 bits", "grey.pgm", PGM_OPAQUE, ["encode", "IN", "OUT", "--depth", "32"], 0, [],
         opaque_at_32((2, 1), rgb((16, 16, 16), (240, 240, 240)))),
        ("opaque indices at 32 bits", "map.tga", TGA_MAPPED, ["encode", "IN", "OUT", "--depth", "32"], 0, [],
         opaque_at_32((3, 1), rgb(TGA_MAP[4], TGA_MAP[0], TGA_MAP[2]))),
        ("tRNS becomes alpha", "trns.png", PNG_TRNS, ["encode", "IN", "OUT"], 0, [],
         alpha_round_trip((3, 1), bytes((255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255)))),
        ("grey with alpha", "la.png", PNG_GREY_ALPHA, ["encode", "IN", "OUT"], 0, [],
         alpha_round_trip((2, 1), bytes((50, 50, 50, 255, 200, 200, 200, 7)))),
        ("GIF transparency becomes alpha", "t.gif", gif_indexed(transparency=2), ["encode", "IN", "OUT"], 0, [],
         lambda out: decoded(out, "RGBA", "--alpha")[1][4 * 2 + 3] == 0 and
         decoded(out, "RGBA", "--alpha")[1][3] == 255),
        # decode: damage written and named in check's words, exit 3
        ("decode cut", "cut.ras", RAS_CUT, ["decode", "IN", "OUT"], 3, [RAS_STRICT_LINE], png_out(*RAS_CUT_PIXELS)),
        ("decode cut --strict", "cut.ras", RAS_CUT, ["decode", "IN", "OUT", "--strict"], 1,
         [RAS_STRICT_LINE, "rasconv: cut.ras: damaged; nothing written (--strict)"], no_output),
        ("decode past the map", "past.ras", RAS_PAST_MAP, ["decode", "IN", "OUT"], 3,
         ["rasconv: past.ras: index-beyond-map: 1 pixel with an index beyond the map's 2 entries (highest index 5)"],
         png_out(*RAS_PAST_MAP_PIXELS)),
        ("decode trailing data: a note for check", "trail.ras", RAS_TRAILING, ["decode", "IN", "OUT"], 0, [],
         png_out((4, 3), rgb(E0, E1, E1, E0, E1, E0, E0, E1, E1, E1, E1, E1))),
        ("decode header only, 65535 square", "huge.ras", RAS_HUGE, ["decode", "IN", "OUT"], 1,
         ["rasconv: huge.ras: image too large: 65535 x 65535 pixels, limit %d pixels" % LIMIT], no_output),
        ("decode header only", "million.ras", RAS_MILLION, ["decode", "IN", "OUT"], 1,
         ["rasconv: million.ras: no pixel data: truncated: 1000 of 1000 rows missing (1000000 bytes short)"],
         no_output),
        ("decode bomb", "bomb.ras", RAS_BOMB, ["decode", "IN", "OUT"], 1,
         ["rasconv: bomb.ras: image too large for its file: 2000 x 2000 pixels declared, 0 bytes of pixel data "
          "(more than 1000 pixels a byte)"], no_output),
        ("decode high bits set", "high.ras", RAS_HIGH_WIDTH, ["decode", "IN", "OUT"], 3,
         ["rasconv: high.ras: high-bits-set: ras_width: 4 to sunras.dll, 65540 to other readers"],
         png_out((4, 3), rgb(E0, E1, E1, E0, E1, E0, E0, E1, E1, E1, E1, E1))),
        ("decode width 0", "empty.ras", RAS_EMPTY, ["decode", "IN", "OUT"], 1,
         ["rasconv: empty.ras: image has no pixels (width or height is 0)"], no_output),
        ("decode --alpha to PAM", "alpha.ras", pam_alpha_file(), ["decode", "IN", "OUT", "--alpha", "--to", "pam"], 0,
         [], pam_rgba((2, 2), RGBA)),
        ("decode without --alpha", "alpha.ras", pam_alpha_file(), ["decode", "IN", "OUT"], 0, [],
         png_out((2, 2), rgb(RED, GREEN, BLUE, (10, 20, 30)))),
        # options
        ("--depth 8x", "ok.png", PNG_GOOD, ["encode", "IN", "OUT", "--depth", "8x"], 2,
         ["rasconv: --depth 8x: must be 1, 4, 8, 24 or 32"], no_output),
        ("--threads 4abc", "ok.ras", RAS_TRAILING, ["decode", "IN", "OUT", "--threads", "4abc"], 2,
         ["rasconv: --threads 4abc: must be 1 to 64"], no_output),
        ("--max-pixels 1e6", "ok.png", PNG_GOOD, ["encode", "IN", "OUT", "--max-pixels", "1e6"], 2,
         ["rasconv: --max-pixels 1e6: must be a number of pixels (0: no limit)"], no_output),
    ]


def out_name(args):
    if args[0] == "decode":
        return "out.pam" if "pam" in args else "out.png"
    return "out.ras"


def main():
    work = tempfile.mkdtemp(prefix="sunras-damage.")
    os.chdir(work)
    open("ref.pgm", "wb").write(PGM_16)
    for name, file, data, args, status, lines, verify in cases():
        for old in ("out.ras", "out.png", "out.pam"):
            if os.path.exists(old):
                os.remove(old)
        open(file, "wb").write(data)
        out = out_name(args)
        argv = [file if a == "IN" else out if a == "OUT" else a for a in args]
        rc, said, _ = rasconv(*argv)
        check(rc == status, "%s: exit %d, expected %d (%s)" % (name, rc, status, said))
        match = len(said) == len(lines) and all(
            l.fullmatch(t) if isinstance(l, re.Pattern) else l == t for l, t in zip(lines, said))
        check(match, "%s: said %s, expected %s" % (name, said, lines))
        if verify:
            check(verify(out), "%s: output %s is not as expected" % (name, out))

    # repair of four bombs: each refused naming its input, whatever --jobs.
    bombs = []
    for i in range(4):
        bombs.append("b%d.ras" % i)
        open(bombs[-1], "wb").write(RAS_BOMB_1BIT)
    runs = [rasconv("repair", *bombs, "--out-dir", "fixed", "--jobs", jobs) for jobs in ("1", "4")]
    want = ["rasconv: %s: image too large: 65535 x 65535 pixels, limit %d pixels" % (b, LIMIT) for b in bombs]
    check(all(rc == 1 and said == want for rc, said, _ in runs), "repair of four bombs: %s" % runs)
    check(not os.path.exists("fixed") or os.listdir("fixed") == [], "repair of four bombs wrote %s" % "fixed")

    # encode writes Sun raster files only: another format's extension needs --to ras.
    open("self.png", "wb").write(PNG_GOOD)
    rc, said, _ = rasconv("encode", "self.png", "self.png")
    check(rc == 2 and said[:1] == ["rasconv: self.png: output must end in .ras (or another Sun raster extension) "
                                   "unless --to ras"] and open("self.png", "rb").read() == PNG_GOOD,
          "encode self.png self.png: %d %s" % (rc, said))
    rc, _, _ = rasconv("encode", "self.png", "copy.im8")
    check(rc == 0, "encode to .im8 (%d)" % rc)
    # --depth 4 of colour: an adaptive palette of at most 16 entries, dithered
    # unless --no-dither; both near the picture (mean error per sample; a fixed
    # cube of 16 colours gives about 58 on such pictures).
    photo = Image.new("RGB", (48, 32))
    photo.putdata([((x * 5 + y * 2) % 256, (y * 8) % 256, (x * y) % 256) for y in range(32) for x in range(48)])
    photo.save("photo.ppm")
    want = photo.tobytes()
    outs = {}
    for opts in ([], ["--no-dither"]):
        out = "photo%d.ras" % len(opts)
        rc, _, _ = rasconv("encode", "photo.ppm", out, "--depth", "4", *opts)
        depth, m = sun_depth_and_map(out)
        outs[out] = decoded(out)[1]
        err = sum(abs(a - b) for a, b in zip(outs[out], want)) / len(want)
        check(rc == 0 and depth == 4 and len(m) <= 16 and err < 35, "--depth 4 %s: %d bits, %d entries, error %.1f" %
              (opts, depth, len(m), err))
    check(outs["photo0.ras"] != outs["photo1.ras"], "--no-dither changes the pixels")
    # COMMAND --help: that command's usage on standard output, exit 0.
    rc, said, out = rasconv("decode", "--help")
    text = "\n".join(out)
    check(rc == 0 and "  rasconv decode FILE.ras OUT.png" in text and "rasconv encode" not in text and not said,
          "decode --help: %d %s" % (rc, out))
    # Several files: a failure outweighs damage, damage a clean file.
    open("cut.ras", "wb").write(RAS_CUT)
    open("trail.ras", "wb").write(RAS_TRAILING)
    open("huge.ras", "wb").write(RAS_HUGE)
    rc, _, _ = rasconv("decode", "cut.ras", "trail.ras", "--out-dir", "dir")
    check(rc == 3, "a run with a damaged file exits 3 (%d)" % rc)
    rc, _, _ = rasconv("decode", "cut.ras", "huge.ras", "trail.ras", "--out-dir", "dir")
    check(rc == 1, "a run with a failed file exits 1 (%d)" % rc)

    subprocess.run(["rm", "-rf", work])
    return finish()


sys.exit(main())
