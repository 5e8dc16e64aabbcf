#!/usr/bin/env python3
"""Writes the regression inputs that put the codec's unchecked steps at
their bounds: long runs and literal blocks that start near the end of a
load's image buffer, escapes among the last bytes of an input chunk, and
encoder inputs whose runs meet the end of a 32-byte block.  Each of them
once passed unnoticed with a margin made too small, so they stay in
fuzz/regressions/ for good (python3 fuzz/make_edge_inputs.py writes them).  Run again after changing it; the files are
committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
BUFFER_INDEX = {4096: 0, 16: 9, 32: 11, 64: 12, 100: 13}  # probe_load's read buffer table


def raster(width, height, depth, data):
    header = struct.pack(">8I", 0x59A66A95, width, height, depth, len(data), 2, 0, 0)
    return header + bytes(data)


def probe_load_input(read_buffer, file):
    # read buffer, bitmap height and depth as probed, no stop, no fault, summary untouched
    return bytes([BUFFER_INDEX[read_buffer], 0, 0, 0, 0, 0]) + file


def long_run_after(literals):
    return [0x11] * literals + [0x80, 0xFF, 0x55] + [0x22] * 16


def write(target, name, data):
    folder = os.path.join(HERE, "regressions", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    # 8-bit, one row: the image buffer holds 2 * width bytes.
    for width in (120, 126, 128, 130, 134, 136, 142):
        for literals in (0, 1, 8, 15, 16):
            write("probe_load", "run_near_image_end_w%d_l%d" % (width, literals),
                  probe_load_input(4096, raster(width, 1, 8, long_run_after(literals))))
        write("probe_load", "literals_past_image_end_w%d" % width,
              probe_load_input(4096, raster(width, 1, 8, [i % 0x7F for i in range(2 * width + 40)])))
    for chunk in (16, 32, 64, 100):
        for before in range(chunk - 3, chunk + 1):
            write("probe_load", "escape_at_chunk_end_c%d_at%d" % (chunk, before),
                  probe_load_input(chunk, raster(512, 1, 8, long_run_after(before))))
    # round_trip: chunk 4096, (count, value) pairs, exact decoder capacity.
    # Plain bytes in whole 32-byte blocks, then one run to the end.  The
    # encoder's bulk loop stores 32 plain bytes at a time and stops 8256
    # bytes before the end, so that later output covers what it stored past
    # its position; a bulk loop that went on too close to the end would
    # take a run of at most 2560 bytes (10 tokens, 30 bytes) as its last
    # block and leave stored bytes standing past the stream's end.
    for plain in (32, 64, 8224, 8256):
        for run in (1, 3, 257, 1000, 2560):
            pairs = []
            for i in range(plain):
                pairs += [0, 1 + (i % 0x7E)]
            left = run
            while left > 0:
                take = min(left, 256)
                pairs += [take - 1, 0xC3]
                left -= take
            write("round_trip", "run_after_bulk_p%d_r%d" % (plain, run), bytes([0, 0x80]) + bytes(pairs))

if __name__ == "__main__":
    main()
