#!/usr/bin/env python3
"""Writes the regression inputs that put the codec's unchecked steps at
their bounds: long runs and literal blocks that start near the end of a
load's image buffer, escapes among the last bytes of an input chunk, and
encoder inputs whose runs meet the end of a 32-byte block.  Each of them
once passed unnoticed with a margin made too small, so they stay in
fuzz/regressions/ for good.  Run again after changing it; the files are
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
    # round_trip: chunk 4096, plain bytes, exact decoder capacity.
    for n in (31, 32, 33, 63, 64, 65):
        for run in (1, 2, 3, 17):
            data = [(7 * i + 1) % 0x7F for i in range(n - run)] + [0x80 if run == 1 else 0x44] * run
            write("round_trip", "run_at_block_end_n%d_r%d" % (n, run), bytes([0, 0]) + bytes(data))


if __name__ == "__main__":
    main()
