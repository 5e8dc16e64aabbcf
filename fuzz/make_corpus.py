#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Small inputs, each named for what it covers: one file per depth and per
type, colour maps of odd and long lengths, runs across rows, cut-off
escapes, and the option bytes of each target set to interesting values.
Run it again after changing an input layout; the files are committed.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def header(width, height, depth, length, rtype, maptype, maplength):
    return struct.pack(">8I", 0x59A66A95, width, height, depth, length, rtype, maptype, maplength)


def row_length(depth, width):
    return {1: (width + 7) // 8, 4: (width + 1) // 2, 8: width, 24: 3 * width, 32: 4 * width}[depth]


def padded(n):
    return (n + 1) & ~1


def pattern(n, seed=0):
    return bytes((seed + i * 37 + (i >> 3)) & 0xFF for i in range(n))


def encode(data):
    """Byte-encoded runs with escape 0x80 (the format's token forms)."""
    out = bytearray()
    i = 0
    while i < len(data):
        v = data[i]
        j = i
        while j < len(data) and data[j] == v and j - i < 256:
            j += 1
        n = j - i
        if n == 1 and v != 0x80:
            out.append(v)
        elif n == 1:
            out += b"\x80\x00"
        elif n == 2 and v != 0x80:
            out += bytes([v, v])
        else:
            out += bytes([0x80, n - 1, v])
        i = j
    return bytes(out)


# probe_load: six option bytes (buffer size, bitmap height, bitmap depth,
# callback stop, faults, summary tamper), then the file.
def probe_load():
    files = {}
    plain = bytes(6)

    def put(name, file, opts=plain):
        files[name] = opts + file

    for depth in (1, 4, 8, 24, 32):
        w, h = 5, 3
        stride = padded(row_length(depth, w))
        maptype, cmap = (1, bytes(range(6))) if depth == 1 else (0, b"")
        put("std_%dbit" % depth, header(w, h, depth, stride * h, 1, maptype, len(cmap)) + cmap + pattern(stride * h))
        rows = pattern(stride * h, depth) + bytes(stride) + bytes([0x80]) * stride
        put("rle_%dbit" % depth, header(w, h + 2, depth, 0, 2, 0, 0) + encode(rows))
    for rtype in (0, 3, 4, 5, 0xFFFF, 0x10001):
        put("type_%x" % rtype, header(4, 2, 24, 24, rtype, 0, 0) + pattern(24))
    # 8-bit 3x2: 6 bytes are unpadded rows, 7 and 8 padded ones.
    for n in (6, 7, 8):
        put("pad_3x2_%dbytes" % n, header(3, 2, 8, 6, 1, 0, 0) + pattern(n))
    for maplength in (1, 2, 6, 12, 13, 767, 768, 769, 771, 800, 1000):
        put("map_%d" % maplength, header(4, 2, 8, 8, 1, 1, maplength) + pattern(maplength, 3) + pattern(8))
    put("map_raw", header(4, 2, 8, 8, 1, 2, 6) + pattern(6) + pattern(8))
    put("map_none_with_length", header(4, 2, 8, 8, 1, 0, 12) + pattern(12) + pattern(8))
    put("map_on_24bit", header(2, 2, 24, 12, 1, 1, 9) + pattern(9) + pattern(12))
    put("map_type1_length0_1bit", header(16, 2, 1, 4, 1, 1, 0) + pattern(4))
    # Byte-encoded: the worked 4x3 example, runs across rows, long runs.
    example = bytes([0x80, 0x00, 0x80, 0x02, 0x11, 0x80, 0x03, 0x22, 0x01, 0x02, 0x80, 0x00, 0x03])
    put("rle_example_4x3", header(4, 3, 8, 12, 2, 0, 0) + example)
    put("rle_example_buf1", header(4, 3, 8, 12, 2, 0, 0) + example, bytes([1, 0, 0, 0, 0, 0]))
    put("rle_example_buf3", header(4, 3, 8, 12, 2, 0, 0) + example, bytes([3, 0, 0, 0, 0, 0]))
    put("rle_run_across_rows", header(3, 5, 8, 0, 2, 0, 0) + bytes([0x80, 0x0B, 0x41, 0x42, 0x80, 0x06, 0x43]))
    put("rle_long_runs", header(100, 6, 8, 0, 2, 0, 0) + bytes([0x80, 0xFF, 0x10, 0x80, 0xFF, 0x80, 0x80, 0x56, 0x20]))
    put("rle_overlong", header(4, 2, 8, 0, 2, 0, 0) + bytes([0x80, 0xFF, 0x55]) * 3 + b"trailing bytes")
    put("rle_cut_escape", header(4, 2, 8, 0, 2, 0, 0) + bytes([1, 2, 3, 0x80]))
    put("rle_cut_count", header(4, 2, 8, 0, 2, 0, 0) + bytes([1, 2, 3, 0x80, 0x05]))
    put("rle_cut_literal80", header(4, 2, 8, 0, 2, 0, 0) + bytes([1, 2, 3, 0x80, 0x00]))
    put("rle_empty_data", header(4, 2, 8, 0, 2, 0, 0))
    put("rle_with_map", header(4, 2, 8, 0, 2, 1, 6) + pattern(6) + encode(pattern(8)))
    # Sizes at the edges.
    put("short_29", header(4, 2, 8, 0, 1, 0, 0)[:29])
    put("exact_30", header(4, 2, 8, 0, 1, 0, 0)[:30])
    put("header_only", header(4, 2, 8, 0, 1, 0, 0))
    put("rows_cut_short", header(7, 4, 24, 0, 1, 0, 0) + pattern(30))
    put("depth_16", header(3, 2, 16, 12, 1, 0, 0) + pattern(12))
    put("depth_0", header(3, 2, 0, 0, 1, 0, 0) + pattern(8))
    put("width_0", header(0, 3, 8, 0, 1, 0, 0) + pattern(4))
    put("height_0", header(3, 0, 8, 0, 1, 0, 0) + pattern(4))
    put("wide_65535", header(65535, 2, 32, 0, 2, 0, 0) + bytes([0x80, 0xFF, 1]))
    put("huge_65535x65535x32", header(65535, 65535, 32, 0, 1, 0, 0) + pattern(16))
    put("bad_magic", b"\x59\xA6\x6A\x94" + header(4, 2, 8, 0, 1, 0, 0)[4:] + pattern(8))
    # Option bytes: small buffers, callback stops, faults, spoilt summaries.
    base = header(6, 4, 8, 24, 1, 1, 6) + pattern(6) + pattern(24)
    rle = header(6, 4, 8, 0, 2, 0, 0) + encode(pattern(24))
    for name, opts in (("opt_stop_row2", [0, 0, 0, 2, 0, 0]), ("opt_stop_row1_zero", [0, 0, 0, 1, 0, 0]),
                       ("opt_height_plus1", [0, 0xC0, 0, 0, 0, 0]), ("opt_height_minus1", [0, 0xD0, 0, 0, 0, 0]),
                       ("opt_height_max", [0, 0xF1, 0, 0, 0, 0]), ("opt_depth16", [0, 0, 0xC3, 0, 0, 0]),
                       ("opt_depth_bad", [0, 0, 0xC7, 0, 0, 0]), ("opt_alloc1", [0, 0, 0, 0, 0x80, 0]),
                       ("opt_alloc2", [0, 0, 0, 0, 0x90, 0]), ("opt_alloc3", [0, 0, 0, 0, 0xA0, 0]),
                       ("opt_open_fails", [0, 0, 0, 0, 0xB0, 0]), ("opt_short_read2", [0, 0, 0, 0, 0xC1, 0]),
                       ("opt_read_fails3", [0, 0, 0, 0, 0xD2, 0]), ("opt_width_max", [0, 0, 0, 0, 0, 0xE0]),
                       ("opt_height_neg", [0, 0, 0, 0, 0, 0xE3]), ("opt_65535sq", [0, 0, 0, 0, 0, 0xE6]),
                       ("opt_format_bad", [0, 0, 0, 0, 0, 0xE8]), ("opt_format_flip", [0, 0, 0, 0, 0, 0xE9]),
                       ("opt_buffer_zero", [0xF0, 0, 0, 0, 0, 0]), ("opt_buffer_max", [0xF2, 0, 0, 0, 0, 0])):
        put(name, base, bytes(opts))
        put(name + "_rle", rle, bytes(opts))
    return files


def write(target, files):
    out = os.path.join(HERE, "corpus", target)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    for name, data in sorted(files.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("probe_load", probe_load())
