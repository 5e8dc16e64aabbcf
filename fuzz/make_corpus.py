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


# round_trip: chunk size, mode (bit 7: (count, value) pairs; bits 0-1: the
# decoder's capacity), then the bytes to encode.
def round_trip():
    files = {}
    examples = {
        "literals": b"ABCD", "escape_then_literal": b"\x80A", "pair_inside": b"AABB",
        "escape_pair": b"A\x80\x80B", "pair_at_end": b"\x11AA", "triple": b"AAAB",
        "escape_alone": b"AAAA\x80", "escape_run": b"\x80\x80\x80", "alternating": b"\x80\x01" * 8,
        "rows_4": b"AAAAAABB", "one_byte": b"A", "one_escape": b"\x80", "empty": b"",
        "two_equal": b"AA", "two_escapes": b"\x80\x80",
    }
    for name, data in examples.items():
        files[name] = bytes([0, 0]) + data
    # Long runs as pairs: 256, 257, 258, 300, 511, 512, 513 bytes.
    for n in (256, 257, 258, 300, 511, 512, 513):
        pairs = bytes([255, 0x41]) * (n // 256) + (bytes([n % 256 - 1, 0x41]) if n % 256 else b"")
        files["run_%d" % n] = bytes([0, 0x80]) + pairs + bytes([0, 0x42])
        files["run_%d_escape" % n] = bytes([0, 0x80]) + bytes(
            b if i % 2 else b for i, b in enumerate(pairs.replace(b"\x41", b"\x80"))) + bytes([0, 0x42])
    files["chunk1_mixed"] = bytes([1, 0]) + b"\x80\x00\x80\x80AAAAxyz" + bytes(20)
    files["chunk3_short_capacity"] = bytes([3, 1]) + b"AAAA\x80\x80BCD"
    files["chunk7_spare_row"] = bytes([4, 2]) + pattern(40)
    files["large_capacity"] = bytes([0, 3]) + pattern(100) + bytes(300)
    return files


# save: depth/format/rowOrder, width, height, colorCount, host behaviour,
# faults, pixel mode, then the pixel bytes.
def save():
    files = {}
    depth_code = {1: 0, 4: 1, 8: 2, 24: 3, 32: 4}
    runs = bytes([5, 0x41, 0, 0x80, 2, 0x80, 0, 0x42, 40, 0x43, 0, 0x80]) * 4

    def put(name, depth, width, height, colors=0, rle=False, order=0, host=0, fault=0, pairs=False, pixels=b""):
        d = depth_code.get(depth, depth) | (0x10 if rle else 0) | (order << 5)
        files[name] = bytes([d, width, height, colors, host, fault, 1 if pairs else 0]) + pixels

    for depth in (1, 4, 8, 24, 32):
        for rle in (False, True):
            kind = "rle" if rle else "std"
            colors = {1: 2, 4: 16, 8: 200}.get(depth, 0)
            put("%s_%dbit_5x3" % (kind, depth), depth, 4, 2, colors, rle, pixels=pattern(40))
            put("%s_%dbit_runs" % (kind, depth), depth, 6, 8, colors, rle, pairs=True, pixels=runs)
    put("bottom_up_3rows", 8, 3, 2, 4, order=1, pixels=pattern(12))
    put("bottom_up_rle", 8, 3, 2, 4, True, order=3, pixels=pattern(12))
    put("blocks_200x300", 8, 199, 0xFC, 2, pixels=pattern(333))        # 200 x 300: 60038 bytes
    put("exact_65536", 8, 31, 0xFE, 0, pixels=pattern(64))             # 32 x 2047 + 32 header
    put("colors_0_8bit", 8, 4, 1, 0, pixels=pattern(8))
    put("colors_256", 8, 4, 1, 0xED, pixels=pattern(8))
    put("colors_257", 8, 4, 1, 0xE1, pixels=pattern(8))
    put("colors_negative", 8, 4, 1, 0xE3, pixels=pattern(8))
    put("colors_huge", 4, 4, 1, 0xE4, pixels=pattern(8))
    put("width_65535", 32, 0xF2, 1, 0, pixels=pattern(8))
    put("width_65536", 8, 0xF3, 1, 0, pixels=pattern(8))
    put("width_max", 32, 0xF4, 1, 0, pixels=pattern(8))
    put("width_negative", 8, 0xF1, 2, 0, pixels=pattern(8))
    put("width_0", 8, 0xF0, 2, 0, pixels=pattern(8))
    put("height_0", 8, 4, 0xF0, 0, pixels=pattern(8))
    put("height_65536", 8, 4, 0xF3, 0, True, pixels=pattern(8))
    put("huge_65535sq_32bit", 32, 0xF2, 0xF2, 0, True, pixels=pattern(8))
    put("depth_16", 12, 4, 2, 0, pixels=pattern(8))
    put("depth_0", 13, 4, 2, 0, pixels=pattern(8))
    put("depth_2", 14, 4, 2, 0, True, pixels=pattern(8))
    put("begin_2", 8, 4, 2, 2, host=4, pixels=pattern(8))
    put("begin_0", 8, 4, 2, 2, host=5, pixels=pattern(8))
    put("begin_negative", 24, 4, 2, 0, host=6, pixels=pattern(8))
    put("source_taller", 8, 4, 2, 2, host=8, pixels=pattern(8))
    put("no_converted", 8, 4, 2, 2, host=0x10, pixels=pattern(8))
    put("no_row_buffer", 8, 4, 2, 2, host=0x20, pixels=pattern(8))
    put("no_palette", 8, 4, 2, 2, host=0x30, pixels=pattern(8))
    put("flags_flipped", 32, 4, 2, 0, host=0x40, pixels=pattern(8))
    for n, fault in enumerate((0x80, 0x90, 0xA0, 0xB0)):
        put("alloc_%d_std" % (n + 1), 8, 4, 2, 2, fault=fault, pixels=pattern(8))
        put("alloc_%d_rle" % (n + 1), 8, 4, 2, 2, True, fault=fault, pixels=pattern(8))
    put("open_fails", 8, 4, 2, 2, fault=0xC0, pixels=pattern(8))
    for k in (0, 1, 2):
        put("short_write_%d" % (k + 1), 8, 199, 0xFC, 2, fault=0xD0 + k, pixels=pattern(333))
        put("failed_write_%d" % (k + 1), 8, 199, 0xFC, 2, fault=0xE0 + k, pixels=pattern(333))
        put("short_write_%d_rle" % (k + 1), 8, 20, 6, 2, True, fault=0xD0 + k, pixels=pattern(33))
    put("row_fails_first", 8, 4, 8, 2, fault=0xF0, pixels=pattern(8))
    put("row_fails_4th_rle", 8, 4, 8, 2, True, fault=0xF1, pixels=pattern(8))
    put("row_fails_7th_value2", 8, 4, 8, 2, fault=0xFA, pixels=pattern(8))
    return files


def analyse():
    """Whole files for the defect analyser: clean ones of every depth and
    type, and one for every kind of damage it names."""
    files = {}
    for depth in (1, 4, 8, 24, 32):
        for w in (5, 6):
            h = 3
            row = row_length(depth, w)
            stride = padded(row)
            cmap = bytes(range(12)) if depth <= 8 else b""
            maptype = 1 if cmap else 0
            data = pattern(stride * h, depth)
            files["std_%dbit_w%d" % (depth, w)] = header(w, h, depth, stride * h, 1, maptype, len(cmap)) + cmap + data
            enc = encode(data)
            files["rle_%dbit_w%d" % (depth, w)] = header(w, h, depth, len(enc), 2, maptype, len(cmap)) + cmap + enc
            files["unpadded_%dbit_w%d" % (depth, w)] = header(w, h, depth, row * h, 1, 0, 0) + pattern(row * h)
    base = header(4, 3, 8, 12, 1, 1, 6) + bytes(range(6))
    files["truncated"] = base + pattern(5)
    files["trailing"] = base + pattern(15)
    files["index_beyond"] = base + bytes(range(12))
    files["unpadded_short_map"] = header(5, 3, 8, 15, 1, 1, 6) + bytes(range(6)) + pattern(15)
    files["unpadded_one_row"] = header(5, 1, 8, 5, 1, 0, 0) + pattern(5)
    files["rle_unpadded_short_map"] = header(5, 3, 8, 15, 2, 1, 6) + bytes(range(6)) + pattern(15)
    files["map_cut"] = header(4, 3, 8, 12, 1, 1, 768) + bytes(40)
    files["odd_long_map"] = header(4, 1, 8, 4, 1, 1, 800) + bytes(800) + pattern(4)
    files["unknown_types"] = header(4, 1, 8, 4, 9, 7, 3) + bytes(3) + pattern(4)
    files["depth_16"] = header(4, 1, 16, 8, 1, 0, 0) + pattern(8)
    files["short"] = header(4, 1, 8, 4, 1, 0, 0)[:17]
    files["not_raster"] = b"P5 4 1 255 " + pattern(4)
    rle = header(4, 3, 8, 0, 2, 0, 0)
    files["rle_cut_escape"] = rle + bytes([1, 0x80])
    files["rle_cut_count"] = rle + bytes([1, 0x80, 9])
    files["rle_overflow"] = rle + bytes([0x80, 0xFF, 7, 1, 2])
    files["rle_unpadded"] = header(3, 2, 8, 6, 2, 0, 0) + pattern(6)
    # Fields the loader reads by their low halves, with high halves set.
    files["high_bits_width"] = header(0x10004, 3, 8, 12, 1, 1, 6) + bytes(range(6)) + pattern(12)
    files["high_bits_all"] = header(0x10004, 0x20003, 0x30008, 12, 0x40002, 0x50001, 0x60006) + bytes(6) + encode(pattern(12))
    files["zero_width"] = header(0, 3, 8, 0, 1, 1, 6) + bytes(range(6)) + pattern(6)
    files["zero_height_rle"] = header(4, 0, 8, 0, 2, 0, 0) + bytes([0x80, 9, 1])
    files["huge_sparse"] = header(65535, 65535, 32, 0xFFFFFFFF, 2, 1, 3) + bytes(3) + bytes([0x80, 0xFF, 0x80]) * 8
    # 32-bit pixels with the pad byte last (blue, green, red, 0), standard
    # and byte-encoded (runs of the pad across pixels).
    pad_last = bytes(b for i in range(15) for b in (i * 9 & 0xFF, i, 2 * i, 0))
    files["pad_last_std"] = header(5, 3, 32, 60, 1, 0, 0) + pad_last
    pad_runs = pad_last[:40] + bytes(12) + pad_last[52:]
    files["pad_last_rle"] = header(5, 3, 32, 0, 2, 0, 0) + encode(pad_runs)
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
    write("round_trip", round_trip())
    write("save", save())
    write("analyse", analyse())
