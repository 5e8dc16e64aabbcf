#!/usr/bin/python3
"""rasconv check and repair through sunras.dll under Wine.

1. A table of small damaged files, written here as bytes, against the
   defects (and their counts) that `rasconv check --json` names.
2. Clean files of every depth and type, written by netpbm, ImageMagick and
   rasconv itself, report nothing.
3. Every repairable damaged file, repaired standard and byte-encoded, checks
   clean, and rasconv, netpbm, ImageMagick and Pillow decode the repair to
   the pixels `rasconv decode` shows for the damaged file (for the depths
   each peer reads correctly); without --rle or --std the type is kept.
4. The exact words of repair: the defects it fixed and every change it
   made, in the order of the header.

Arguments: RASCONV_EXE WINE_RUN.
"""
import io
import json
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

from interop import check, finish, run_rasconv as rasconv

IM = "/usr/bin/convert"


def header(w, h, depth, length, rtype=1, maptype=0, maplength=0):
    return struct.pack(">8I", 0x59A66A95, w, h, depth, length, rtype, maptype, maplength)


def grey_map(n):
    """A map of n entries: red i, green 2i, blue 3i (mod 256)."""
    return bytes(i % 256 for i in range(n)) + bytes(2 * i % 256 for i in range(n)) + bytes(3 * i % 256 for i in range(n))


def std8(w, h, data, length=None, **kw):
    """An 8-bit standard file with a two-entry map unless told otherwise."""
    m = kw.pop("map", grey_map(2))
    return header(w, h, 8, len(data) if length is None else length, kw.pop("rtype", 1),
                  kw.pop("maptype", 1), len(m)) + m + data


def rle8(w, h, stream, length=None, m=None):
    m = grey_map(256) if m is None else m
    return header(w, h, 8, len(stream) if length is None else length, 2, 1, len(m)) + m + stream


# A 4 x 3 8-bit stream whose runs cross row ends.
RUNS_ACROSS_ROWS = bytes([0x80, 0, 0x80, 2, 0x11, 0x80, 3, 0x22, 1, 2, 0x80, 0, 3])
# name: (file bytes, {defect: count, or None for a defect that counts nothing})
CASES = {
    "clean_padded": (std8(3, 2, bytes([0, 1, 0, 9, 1, 0, 1, 9])), {}),
    "clean_rle_across_rows": (rle8(4, 3, RUNS_ACROSS_ROWS), {}),
    "clean_old_type_zero_length": (std8(4, 1, bytes(4), length=0, rtype=0), {}),
    "map_of_2_bytes": (header(2, 1, 8, 2, 1, 1, 2) + b"\x01\x02" + b"\xff\x07", {"odd-map-length": None}),
    "not_sun_raster": (b"P5\n2 1\n255\n\x00\x01" + bytes(30), {"not-sun-raster": None}),
    "tiny_not_sun_raster": (b"\x59\x00", {"not-sun-raster": None}),
    "short_header": (header(2, 1, 8, 2)[:20], {"short-header": None}),
    "depth_16": (header(2, 1, 16, 4) + bytes(4), {"unsupported-depth": None}),
    "unknown_type": (std8(2, 1, b"\x00\x01", rtype=7), {"unknown-type": None}),
    "unknown_map_type": (header(2, 1, 8, 2, 1, 5, 3) + b"\x10\x20\x30" + b"\x00\x01", {"unknown-map-type": None}),
    "odd_map_length": (std8(2, 1, b"\x00\x01", map=grey_map(2) + b"\x00"), {"odd-map-length": None}),
    "long_map": (std8(2, 1, b"\x00\xff", map=grey_map(300)), {"long-map": None}),
    "map_on_truecolor": (header(1, 1, 24, 4, 1, 1, 6) + grey_map(2) + b"\x01\x02\x03\x00", {"map-on-truecolor": None}),
    "index_beyond_8": (std8(4, 1, bytes([0, 1, 2, 5])), {"index-beyond-map": 2}),
    # 1 bit, 3 pixels wide, one map entry: pixels 1 0 1; the set bits after
    # the third pixel are no pixels.
    "index_beyond_1": (header(3, 1, 1, 2, 1, 1, 3) + b"\x40\x40\x40" + b"\xbf\xff", {"index-beyond-map": 2}),
    "index_beyond_4": (header(3, 1, 4, 2, 1, 1, 9) + grey_map(3) + b"\x25\xf0", {"index-beyond-map": 2}),
    "truncated": (std8(4, 3, bytes(5), length=12), {"truncated": 2}),
    "map_cut_off": (header(2, 2, 8, 4, 1, 1, 768) + bytes(100), {"truncated": 2}),
    "trailing_data": (std8(4, 1, bytes(4) + b"abc", length=4), {"trailing-data": 3}),
    "length_wrong": (std8(4, 1, bytes(4), length=999), {"length-mismatch": None}),
    "length_zero": (std8(4, 1, bytes(4), length=0), {"length-mismatch": None}),
    "unpadded_rows": (std8(3, 2, bytes([0, 1, 0, 1, 0, 1])), {"unpadded-rows": None}),
    "rle_cut_escape": (rle8(4, 1, b"\x01\x02\x80"), {"cut-off-escape": None, "truncated": 1}),
    "rle_cut_count": (rle8(4, 1, b"\x01\x02\x80\x05"), {"cut-off-escape": None, "truncated": 1}),
    "rle_run_overflow": (rle8(4, 1, b"\x80\x07\x11"), {"run-overflow": 4}),
    "rle_trailing": (rle8(4, 1, b"\x80\x03\x11\x22\x33"), {"trailing-data": 2}),
    "rle_unpadded": (rle8(3, 2, b"\x01\x02\x03\x04\x05\x06"), {"unpadded-rows": None}),
    "rle_truncated": (rle8(4, 3, b"\x80\x04\x11"), {"truncated": 2}),
    # Rows of 3 bytes and a pad byte: 3 bytes fill no whole row.
    "rle_truncated_odd_width": (rle8(3, 3, b"\x01\x02\x03"), {"truncated": 3}),
    "rle_length_decoded_size": (rle8(4, 3, RUNS_ACROSS_ROWS, length=12), {}),
    "rle_beyond_short_map": (rle8(4, 1, b"\x80\x03\x07", m=grey_map(4)), {"index-beyond-map": 4}),
    # Red first (type 3): repair writes blue first, as the standard type has it.
    "rgb24_trailing": (header(2, 1, 24, 6, 3) + b"\x10\x20\x30\x40\x50\x60" + b"xy", {"trailing-data": 2}),
    "rgb32_truncated": (header(2, 2, 32, 16, 3) + bytes(range(1, 13)), {"truncated": 1}),
    "bits1_rle_overflow": (header(16, 2, 1, 3, 2) + b"\x80\x09\xa5", {"run-overflow": 6}),
    "zero_width": (std8(0, 2, b"", length=0), {"no-pixels": None}),
    "zero_height_rle": (rle8(4, 0, b"\x80\x03\x11"), {"no-pixels": None}),
    # 00 01 00 04: width 4 to the plug-in, 65540 to readers of all 32 bits.
    "high_bits_width": (header(0x10004, 2, 8, 8, 1, 1, 6) + grey_map(2) + bytes([0, 1, 1, 0, 1, 0, 0, 1]),
                        {"high-bits-set": None}),
    "high_bits_fields": (header(0x10004, 0x10001, 0x10008, 3, 0x10002, 0x10001, 0x10006) + grey_map(2) +
                         b"\x80\x03\x01", {"high-bits-set": None}),
    "rle_several": (rle8(4, 2, b"\x80\x0a\x09\x80", length=0, m=grey_map(8)),
                    {"index-beyond-map": 8, "run-overflow": 3, "trailing-data": 1, "length-mismatch": None}),
}
UNREPAIRABLE = {"not_sun_raster", "tiny_not_sun_raster", "short_header", "depth_16", "map_cut_off", "zero_width",
                "zero_height_rle"}

# What repair says, in order, for files of CASES and a few clean ones:
# (case, options, exit status, the lines).  Every change is named, also
# those that mend no defect, and only once the repair checked clean.
CLEAN = {
    "rle_clean": rle8(4, 1, b"\x80\x03\x11", length=3),
    "map_of_256_at_4_bits": header(3, 1, 4, 2, 1, 1, 768) + grey_map(256) + b"\x12\x30",
    "bits1_without_map": header(8, 1, 1, 2, 1, 0, 0) + b"\xa5\x00",
}
HIGH_FIELDS = ("ras_width: 4 to sunras.dll, 65540 to other readers; ras_height: 1 to sunras.dll, 65537 to other "
               "readers; ras_depth: 8 to sunras.dll, 65544 to other readers; ras_type: 2 to sunras.dll, 65538 to "
               "other readers; ras_maptype: 1 to sunras.dll, 65537 to other readers; ras_maplength: 6 to "
               "sunras.dll, 65542 to other readers")
NOTES = [
    ("rle_clean", [], 0, ["no defects; rewritten as it was"]),
    ("rle_clean", ["--std"], 0, ["changed ras_length from 3 to 4",
                                 "changed ras_type from 2 (byte-encoded) to 1 (standard), as --std asks"]),
    ("clean_padded", [], 0, ["changed the image data: bits after each row's last pixel cleared (the same pixels)"]),
    ("clean_padded", ["--rle"], 0, ["changed ras_type from 1 (standard) to 2 (byte-encoded), as --rle asks"]),
    ("clean_old_type_zero_length", [], 0, ["changed ras_length from 0 to 4",
                                           "changed ras_type from 0 (old) to 1 (standard)"]),
    ("map_of_256_at_4_bits", [], 0, ["changed the colour map: cut from 256 to 16 entries, all that the depth indexes"]),
    ("bits1_without_map", [], 0, ["changed the colour map: 2 entries written, the palette sunras.dll gives the file"]),
    ("index_beyond_8", [], 0, ["fixed index-beyond-map: 2 pixels with an index beyond the map's 2 entries "
                               "(highest index 5)", "changed the colour map: extended from 2 to 6 entries with black"]),
    ("truncated", [], 0, ["fixed truncated: 2 of 3 rows missing (7 bytes short); missing data filled with zero bytes"]),
    ("rgb24_trailing", [], 0, ["fixed trailing-data: 2 bytes after the image data; extra bytes dropped",
                               "changed ras_type from 3 (RGB) to 1 (standard); pixels stored blue first"]),
    ("high_bits_width", [], 0, ["fixed high-bits-set: ras_width: 4 to sunras.dll, 65540 to other readers",
                                "changed ras_width from 65540 to 4"]),
    ("high_bits_fields", [], 0, ["fixed high-bits-set: " + HIGH_FIELDS, "changed ras_width from 65540 to 4",
                                 "changed ras_height from 65537 to 1", "changed ras_depth from 65544 to 8",
                                 "changed ras_type from 65538 (byte-encoded) to 2 (byte-encoded)",
                                 "changed ras_maptype from 65537 to 1", "changed ras_maplength from 65542 to 6"]),
    ("zero_width", [], 1, ["cannot repair: no-pixels: an image of 0 x 2 pixels"]),
    ("zero_height_rle", [], 1, ["cannot repair: no-pixels: an image of 4 x 0 pixels"]),
]


def no_whole_row(name):
    """Not one whole row of pixel data: decode and repair refuse it."""
    data, defects = CASES[name]
    return defects.get("truncated") == int.from_bytes(data[10:12], "big")


def defects_of(lines):
    """file -> {defect: count}, from the JSON lines of rasconv check."""
    found = {}
    for line in lines.splitlines():
        if not line.strip():
            continue
        o = json.loads(line)
        check(list(o)[0] == "file", "file is the first key: " + line)
        found[o["file"]] = {d["defect"]: d.get("count") for d in o.get("defects", [])}
        check(o.get("clean") == (not o.get("defects")), "clean agrees with defects: " + line)
    return found


def pixels(data, kind="PPM"):
    """A PNM image (or a Sun raster file, kind "SUN") as Pillow reads it:
    (size, RGB bytes), or the error it raises."""
    try:
        im = Image.open(io.BytesIO(data), formats=[kind])
        im.load()
        return im.size, im.convert("RGB").tobytes()
    except Exception as e:  # a peer's refusal is a result to compare
        return repr(e)


def depth_of(path):
    with open(path, "rb") as f:
        return struct.unpack(">8I", f.read(32))[3]


def peer_skip(peer, depth, rle, width):
    """Why a peer misreads a correct file of this kind, or None."""
    if depth == 4 and peer in ("netpbm", "im"):
        return "reads no 4-bit files"
    if peer == "im" and depth == 1:
        return "inverts 1-bit files that carry a colour map"
    if peer == "im" and rle and depth in (24, 32):
        return "reads byte-encoded 24- and 32-bit files as red-green-blue"
    if peer == "im" and rle and depth == 8 and width % 2:
        return "drops the last pixels of byte-encoded files with padded rows"
    if peer == "pillow" and depth == 32:
        return "reads 32-bit pixels with the pad byte last"
    if peer == "pillow" and depth == 1:
        return "refuses 1-bit files that carry a colour map"
    row = {1: (width + 7) // 8, 4: (width + 1) // 2, 8: width, 24: 3 * width, 32: 4 * width}[depth]
    if peer == "pillow" and rle and row % 2:
        return "misaligns byte-encoded files with an odd row length"
    return None


def peer_decode(peer, path):
    if peer == "netpbm":
        r = subprocess.run(["rasttopnm", path], capture_output=True)
    elif peer == "im":
        r = subprocess.run([IM, path, "-depth", "8", "ppm:-"], capture_output=True)
    else:
        return pixels(open(path, "rb").read(), "SUN")
    return pixels(r.stdout) if r.returncode == 0 and r.stdout else r.stderr


def main():
    work = tempfile.mkdtemp(prefix="sunras-doctor.")
    os.chdir(work)

    # 1. The damaged files.
    names = sorted(CASES)
    for name in names:
        with open(name + ".ras", "wb") as f:
            f.write(CASES[name][0])
    rc, out = rasconv("check", "--json", *[n + ".ras" for n in names])
    check(rc == 1, "check exits 1 when any file has defects (got %d)" % rc)
    found = defects_of(out)
    for name in names:
        got = found.get(name + ".ras")
        check(got == CASES[name][1], "%s: expected %s, check says %s" % (name, CASES[name][1], got))
    rc, out = rasconv("check", "truncated.ras")
    check(rc == 1 and out.strip() == "truncated.ras: truncated: 2 of 3 rows missing (7 bytes short)",
          "text line of check: " + out)
    rc, out = rasconv("check", "high_bits_fields.ras", "zero_width.ras")
    check(rc == 1 and out == "high_bits_fields.ras: high-bits-set: %s\nzero_width.ras: no-pixels: an image of 0 x 2 "
          "pixels\n" % HIGH_FIELDS, "text lines of check: " + out)
    rc, out = rasconv("check", "clean_padded.ras", "clean_rle_across_rows.ras")
    check(rc == 0 and out == "", "clean files: exit 0 and no output (%d, %r)" % (rc, out))

    # 2. Clean files from the peers and from rasconv report nothing.
    w, h = 13, 7
    pgm = b"P5\n%d %d\n255\n" % (w, h) + bytes((x * 19 + y * 37) % 256 for y in range(h) for x in range(w))
    ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes(
        (x * 40 + c * 90 + y * 7) % 256 for y in range(h) for x in range(w) for c in range(3))
    pal = b"P6\n%d %d\n255\n" % (w, h) + bytes(
        (((x + y) % 5) * 60 + c * 30) % 256 for y in range(h) for x in range(w) for c in range(3))
    pbm = b"P4\n%d %d\n" % (w, h) + bytes(((y * 37) ^ 0x5A) & 0xFF for y in range(h) for _ in range(2))
    sources = {"g.pgm": pgm, "c.ppm": ppm, "p.ppm": pal, "b.pbm": pbm}
    for n, data in sources.items():
        open(n, "wb").write(data)
    clean = []
    for n in sources:
        for t in ("standard", "rle"):
            f = "nb_%s_%s.ras" % (t, n.replace(".", "_"))
            open(f, "wb").write(subprocess.run(["pnmtorast", "-" + t, n], capture_output=True).stdout)
            clean.append(f)
    for n, opts in (("b.pbm", []), ("g.pgm", []), ("g.pgm", ["-type", "TrueColor"]), ("c.ppm", []),
                    ("c.ppm", ["-type", "TrueColorAlpha"]), ("p.ppm", ["-type", "Palette"])):
        f = "im_%d_%s.ras" % (len(clean), n.replace(".", "_"))
        subprocess.run([IM, n] + opts + ["sun:" + f], check=True)
        clean.append(f)
    for depth in (1, 4, 8, 24, 32):
        for n in ("c.ppm", "g.pgm"):
            for rle in ([], ["--rle"]):
                f = "ours_%d_%s%s.ras" % (depth, n.replace(".", "_"), "_rle" if rle else "")
                rc, _ = rasconv("encode", n, f, "--depth", str(depth), *rle)
                check(rc == 0, "rasconv encode %s %d %s" % (n, depth, rle))
                clean.append(f)
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples", "sample.ras")
    open("sample.ras", "wb").write(open(sample, "rb").read())
    clean.append("sample.ras")
    rc, out = rasconv("check", "--json", *clean)
    found = defects_of(out)
    for f in clean:
        check(found.get(f) == {}, "clean file %s: check says %s" % (f, found.get(f)))
    check(rc == 0, "check of clean files exits 0 (got %d)" % rc)

    # 3. Repairs: clean, and decoded alike by everyone.
    repaired = []
    for name in names:
        src = name + ".ras"
        if name in UNREPAIRABLE or no_whole_row(name):
            rc, _ = rasconv("repair", src, name + ".fixed.ras")
            check(rc == 1 and not os.path.exists(name + ".fixed.ras"), "%s: repair refuses (%d)" % (name, rc))
            if no_whole_row(name):
                rc, _ = rasconv("decode", src, name + ".ppm")
                check(rc == 1 and not os.path.exists(name + ".ppm"), "decode %s refused (%d)" % (src, rc))
            continue
        # Damage (data missing or made up) is exit status 3, other defects 0.
        damage = {"truncated", "cut-off-escape", "run-overflow", "index-beyond-map", "unknown-map-type",
                  "unknown-type", "high-bits-set"}
        rc, _ = rasconv("decode", src, name + ".ppm")
        check(rc == (3 if damage & set(CASES[name][1]) else 0), "decode %s (%d)" % (src, rc))
        want = pixels(open(name + ".ppm", "rb").read())
        for rle in (False, True):
            out = name + (".rle" if rle else ".std") + ".ras"
            rc, _ = rasconv("repair", src, out, "--rle" if rle else "--std")
            check(rc == 0, "repair %s %s (%d)" % (src, rle, rc))
            repaired.append(out)
            rc, _ = rasconv("decode", out, out + ".ppm")
            check(rc == 0 and pixels(open(out + ".ppm", "rb").read()) == want, "rasconv decodes " + out)
            depth = depth_of(out)
            for peer in ("netpbm", "im", "pillow"):
                why = peer_skip(peer, depth, rle, want[0][0])
                if why:
                    print("skip: %s %s (%s)" % (peer, why, out))
                    continue
                got = peer_decode(peer, out)
                check(got == want, "%s decodes %s to the pixels of rasconv decode %s%s" %
                      (peer, out, src, "" if isinstance(got, tuple) else ": %s" % got))
        # Without --rle or --std a byte-encoded file stays byte-encoded and
        # any other becomes standard.
        rc, _ = rasconv("repair", src, name + ".kept.ras")
        kept = open(name + ".kept.ras", "rb").read()[23] if rc == 0 else None
        stated = struct.unpack(">H", CASES[name][0][22:24])[0]
        check(kept == (2 if stated == 2 else 1), "%s: repair keeps the type (%s for %d)" % (name, kept, stated))
    rc, said = rasconv("check", *repaired)
    check(rc == 0 and said == "", "repaired files check clean: %s" % said)
    # The bits after a row's last pixel are zero in a repair (3 pixels wide:
    # 5 spare bits at 1 bit, 4 at 4 bits); the pad byte is zero too.
    for depth, rows, want in ((1, b"\xff\xab\x5f\xcd", b"\xe0\x00\x40\x00"),
                              (4, b"\x12\x3f\x45\x6f", b"\x12\x30\x45\x60")):
        src = "spare%d.ras" % depth
        open(src, "wb").write(header(3, 2, depth, len(rows)) + rows)
        rc, _ = rasconv("repair", src, "spare%d.fixed.ras" % depth)
        got = open("spare%d.fixed.ras" % depth, "rb").read()[-4:] if rc == 0 else None
        check(got == want, "repair at %d bits: rows %r, expected %r" % (depth, got, want))
    # 4. What repair says.
    for name, data in CLEAN.items():
        open(name + ".ras", "wb").write(data)
    for name, opts, status, lines in NOTES:
        out = "%s.noted%s.ras" % (name, "".join(opts))
        rc, said = rasconv("repair", name + ".ras", out, *opts)
        want = "".join("rasconv: %s.ras: %s\n" % (name, line) for line in lines)
        check(rc == status and said == want, "repair %s %s: exit %d, said\n%s\nexpected\n%s" %
              (name, opts, rc, said, want))
        if status == 0 and lines == ["no defects; rewritten as it was"]:
            check(open(out, "rb").read() == open(name + ".ras", "rb").read(), "%s: rewritten as it was" % name)
    for name in CLEAN:
        rc, said = rasconv("check", name + ".ras")
        check(rc == 0 and said == "", "%s is clean: %s" % (name, said))
    # A repair that fails says nothing of what it would have fixed.
    rc, said = rasconv("repair", "truncated.ras", "no/such/dir/out.ras")
    check(rc == 1 and said == "rasconv: no/such/dir/out.ras: cannot create file (no such file or directory)\n",
          "failed repair: only its failure (%d, %r)" % (rc, said))
    rc, _ = rasconv("repair", "truncated.ras")
    check(rc == 2, "repair without an output is a usage error (%d)" % rc)

    subprocess.run(["rm", "-rf", work])
    return finish()


sys.exit(main())
