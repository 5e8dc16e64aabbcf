#!/usr/bin/env python3
"""Writes the seed corpus of the BMP, TGA and GIF reader targets into
fuzz/corpus/{bmp,tga,gif}/.

Each input is an option byte (bit 0: keep damaged images; bits 1-2: pixel
limit) and a small file, named for what it covers: every depth and header
form, RLE escapes, origins, colour maps, interlace, transparency, and cut
files.  Run it again after changing an input layout; the files are committed.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def pattern(n, seed=0, mod=256):
    return bytes((seed + i * 37 + (i >> 3)) % mod for i in range(n))


# BMP ----------------------------------------------------------------------
def bmp(width, height, bits, pixels, compression=0, palette=None, header=40, masks=b""):
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height & 0xFFFF, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                           0 if palette is None else len(palette) // (3 if header == 12 else 4), 0)
        info += masks[: max(0, header - 40)]
        info += bytes(header - len(info))
        if header == 40:
            info += masks
    table = palette or b""
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + table + pixels


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def bmp_corpus():
    files = {}
    w, h = 5, 3
    for bits in (1, 4, 8):
        pal = pattern(4 << bits, 7)
        files["rgb_%dbit" % bits] = bmp(w, h, bits, pattern(stride(w, bits) * h), palette=pal)
    files["rgb_8bit_topdown"] = bmp(w, -h, 8, pattern(stride(w, 8) * h), palette=pattern(64))
    files["rgb_8bit_core"] = bmp(w, h, 8, pattern(stride(w, 8) * h), palette=pattern(48), header=12)
    files["rgb_24bit"] = bmp(w, h, 24, pattern(stride(w, 24) * h))
    files["rgb_16bit"] = bmp(w, h, 16, pattern(stride(w, 16) * h))
    files["rgb_32bit"] = bmp(w, h, 32, pattern(stride(w, 32) * h))
    m565 = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    files["bitfields_565"] = bmp(w, h, 16, pattern(stride(w, 16) * h), 3, masks=m565)
    argb = struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    files["v5_argb"] = bmp(w, h, 32, pattern(stride(w, 32) * h), 3, header=124, masks=argb)
    files["v4_rgb"] = bmp(w, h, 24, pattern(stride(w, 24) * h), header=108)
    rle8 = bytes([3, 1, 0, 3, 5, 6, 7, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 0, 0, 1])
    files["rle8"] = bmp(w, h, 8, rle8, 1, palette=pattern(40))
    files["rle8_cut"] = bmp(w, h, 8, rle8[:7], 1, palette=pattern(40))
    rle4 = bytes([5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 1, 0, 2, 0xAB, 0, 1])
    files["rle4"] = bmp(w, h, 4, rle4, 2, palette=pattern(64))
    files["rgb_8bit_cut"] = bmp(w, h, 8, pattern(stride(w, 8) * h), palette=pattern(64))[:-9]
    files["jpeg"] = bmp(w, h, 24, pattern(20), 4)
    return files


# TGA ----------------------------------------------------------------------
def tga(rtype, width, height, depth, pixels, cmap=b"", first=0, entries=0, entry_bits=0, descriptor=0, ident=b""):
    head = struct.pack("<BBBHHBHHHHBB", len(ident), 1 if cmap else 0, rtype, first, entries, entry_bits, 0, 0,
                       width, height, depth, descriptor)
    return head + ident + cmap + pixels


def tga_corpus():
    files = {}
    w, h = 4, 3
    for depth in (15, 16, 24, 32):
        desc = {16: 1, 32: 8}.get(depth, 0)
        files["true_%d" % depth] = tga(2, w, h, depth, pattern(w * h * ((depth + 7) // 8)), descriptor=desc)
    files["true_24_topleft"] = tga(2, w, h, 24, pattern(w * h * 3), descriptor=0x20, ident=b"id")
    files["grey_8"] = tga(3, w, h, 8, pattern(w * h))
    files["grey_alpha_16"] = tga(3, w, h, 16, pattern(w * h * 2), descriptor=8)
    for bits in (15, 16, 24, 32):
        n = 6
        files["mapped_%d" % bits] = tga(1, w, h, 8, pattern(w * h, 0, n + 2), pattern(n * ((bits + 7) // 8)), 1, n,
                                        bits, 8 if bits == 32 else 0)
    runs = bytes([0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x85, 10, 11, 12, 0x00, 13, 14, 15, 0x81, 0, 0, 0])
    files["rle_24"] = tga(10, w, h, 24, runs)
    files["rle_24_cut"] = tga(10, w, h, 24, runs[:9])
    files["rle_mapped"] = tga(9, w, h, 8, bytes([0x83, 1, 0x03, 2, 3, 4, 5, 0x83, 0]), pattern(9), 0, 3, 24)
    files["rle_grey"] = tga(11, w, h, 8, bytes([0x8B, 7, 0x00, 9]))
    files["true_24_cut"] = tga(2, w, h, 24, pattern(w * 3 * 2 + 5))
    return files


# GIF ----------------------------------------------------------------------
def lzw(indices, min_size):
    """A plain LZW encoder: the table grows to 4096 codes, then a clear."""
    clear = 1 << min_size
    bits, nbits, out = 0, 0, bytearray()

    def put(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    width, nxt = min_size + 1, clear + 2
    put(clear, width)
    run = ()
    for v in indices:
        if run + (v,) in table:
            run += (v,)
            continue
        put(table[run], width)
        if nxt < 4096:
            table[run + (v,)] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        else:
            put(clear, width)
            table = {(i,): i for i in range(clear)}
            width, nxt = min_size + 1, clear + 2
        run = (v,)
    if run:
        put(table[run], width)
    put(clear + 1, width)
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks) + b"\0"


def gif(width, height, indices, table_bits=2, local=False, interlace=False, transparent=None, screen=None,
        offset=(0, 0)):
    sw, sh = screen or (width, height)
    table = pattern(3 << table_bits, 5)
    gct = b"" if local else table
    out = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0 if local else 0x80 | (table_bits - 1), 0, 0) + gct
    out += b"\x21\xFE\x03abc\x00"  # a comment
    if transparent is not None:
        out += b"\x21\xF9\x04\x01\x00\x00" + bytes([transparent]) + b"\x00"
    flags = (0x80 | (table_bits - 1) if local else 0) | (0x40 if interlace else 0)
    out += b"\x2C" + struct.pack("<HHHHB", offset[0], offset[1], width, height, flags) + (table if local else b"")
    min_size = max(2, table_bits)
    return out + bytes([min_size]) + lzw(indices, min_size) + b"\x3B"


def gif_corpus():
    files = {}
    w, h = 6, 5
    px = list(pattern(w * h, 0, 4))
    files["global"] = gif(w, h, px)
    files["local_8bit"] = gif(w, h, list(pattern(w * h)), 8, local=True)
    files["interlaced"] = gif(w, 11, list(pattern(w * 11, 0, 4)), interlace=True)
    files["transparent"] = gif(w, h, px, transparent=2)
    files["offset_on_screen"] = gif(3, 2, px[:6], screen=(7, 6), offset=(2, 3))
    files["blank_long"] = gif(64, 64, [1] * 4096, 1)
    files["cut_lzw"] = gif(w, h, px)[:-8]
    return files


def main():
    for target, files in (("bmp", bmp_corpus()), ("tga", tga_corpus()), ("gif", gif_corpus())):
        folder = os.path.join(HERE, "corpus", target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in sorted(files.items()):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"\x01" + data)  # damaged images kept, no pixel limit


if __name__ == "__main__":
    main()
