#!/usr/bin/python3
"""rasconv's JPEG input against djpeg, under Wine.

One table of JPEGs made here with Debian's cjpeg and jpegtran (CMYK with
Pillow, which writes Adobe's inverted form): baseline and progressive,
4:4:4, 4:2:2, 4:2:0, grey, CMYK, restart markers, arithmetic coding, odd
sizes.  Each is encoded to Sun raster and its pixels must equal djpeg's
exactly.  Each is then cut and corrupted at several points: refused with
its cause by default, and with --keep-damaged refused or kept with status
3 and the damage named, the kept pixels again djpeg's of the same bytes;
never status 0, never silent.

Arguments: RASCONV_EXE WINE_RUN (interop.py).
"""
import io
import os
import subprocess
import tempfile

from PIL import Image

from interop import check, finish, run_rasconv


def source(w, h):
    """A PPM with smooth gradients, hard edges and noise: chroma and
    upsampling both matter."""
    px = bytearray()
    for y in range(h):
        for x in range(w):
            n = (x * 7919 + y * 104729) % 61
            px += bytes(((x * 255 // max(w - 1, 1) + n) % 256, (y * 255 // max(h - 1, 1)) % 256,
                         255 if (x // 5 + y // 3) % 2 else n * 4))
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(px)


def cjpeg(ppm, *options):
    return subprocess.run(["cjpeg", *options], input=ppm, capture_output=True, check=True).stdout


def jpegtran(jpeg, *options):
    return subprocess.run(["jpegtran", *options], input=jpeg, capture_output=True, check=True).stdout


def cmyk(ppm):
    out = io.BytesIO()
    Image.open(io.BytesIO(ppm)).convert("CMYK").save(out, "JPEG", quality=90)
    return out.getvalue()


def djpeg(path):
    """djpeg's pixels (its default PPM or PGM) as red-green-blue, or None
    when it writes no image."""
    r = subprocess.run(["djpeg", "-pnm", path], capture_output=True)
    if not r.stdout:
        return None
    return Image.open(io.BytesIO(r.stdout)).convert("RGB").tobytes()


def pixels(path):
    return Image.open(path, formats=["SUN"]).convert("RGB").tobytes()


PPM = source(61, 45)
TABLE = {
    "baseline_420": cjpeg(PPM, "-quality", "90"),
    "baseline_444": cjpeg(PPM, "-sample", "1x1"),
    "baseline_422": cjpeg(PPM, "-sample", "2x1"),
    "baseline_411": cjpeg(PPM, "-sample", "4x1"),
    "baseline_440": cjpeg(PPM, "-sample", "1x2"),
    "grey": cjpeg(PPM, "-grayscale"),
    "progressive_420": cjpeg(PPM, "-progressive"),
    "progressive_444": cjpeg(PPM, "-progressive", "-sample", "1x1"),
    "progressive_grey": cjpeg(PPM, "-progressive", "-grayscale"),
    "restart_rows": cjpeg(PPM, "-restart", "1"),
    "restart_blocks": cjpeg(PPM, "-restart", "3B", "-sample", "2x1"),
    "arithmetic": cjpeg(PPM, "-arithmetic"),
    "arithmetic_progressive": cjpeg(PPM, "-arithmetic", "-progressive"),
    "optimized_rgb": cjpeg(PPM, "-rgb", "-optimize"),
    "transcoded_progressive": jpegtran(cjpeg(PPM, "-quality", "95"), "-progressive"),
    "cmyk": cmyk(PPM),
    "size_1x1": cjpeg(source(1, 1)),
    "size_17x3": cjpeg(source(17, 3), "-progressive"),
    "size_4001x7": cjpeg(source(4001, 7)),
}


def damaged(name, data):
    """Cut at three points (the last loses only the EOI) and corrupted at
    two: a restart marker where none belongs, and a table's length wrong."""
    n = len(data)
    at = int(n * 0.6)
    dqt = data.find(b"\xff\xdb")
    yield name + "_cut40", data[:int(n * 0.4)]
    yield name + "_cut75", data[:int(n * 0.75)]
    yield name + "_cut_eoi", data[:-2]
    yield name + "_stray_marker", data[:at] + b"\xff\xd5" + data[at:]
    if dqt >= 0:
        yield name + "_bad_length", data[:dqt + 3] + bytes((data[dqt + 3] ^ 0x40,)) + data[dqt + 4:]


def run(files, directory, *options):
    """rasconv encode of every file into `directory`: the status and the
    cause named for each file (None: not named)."""
    rc, text = run_rasconv("encode", *files, "--out-dir", directory, "--quiet", *options)
    named = {}
    for line in text.splitlines():
        for f in files:
            prefix = "rasconv: %s: " % f
            if line.startswith(prefix):
                named[f] = line[len(prefix):]
    return rc, named


def main():
    work = tempfile.mkdtemp(prefix="rasconv-jpeg-")
    os.chdir(work)
    os.mkdir("sound")
    os.mkdir("refused")
    os.mkdir("kept")
    sound = []
    for name, data in TABLE.items():
        with open(name + ".jpg", "wb") as f:
            f.write(data)
        sound.append(name + ".jpg")
    rc, named = run(sound, "sound")
    check(rc == 0 and not named, "the sound files: status %d, %s" % (rc, named))
    for f in sound:
        out = os.path.join("sound", f[:-4] + ".ras")
        want = djpeg(f)
        check(os.path.exists(out) and pixels(out) == want, "%s: pixels equal djpeg's" % f)

    cases = []
    for name, data in TABLE.items():
        for case, bad in damaged(name, data):
            with open(case + ".jpg", "wb") as f:
                f.write(bad)
            cases.append(case + ".jpg")
    rc, named = run(cases, "refused")
    check(rc == 1, "damaged files refused: status %d" % rc)
    for f in cases:
        check(f in named, "%s: refused with a cause" % f)
        check(not os.path.exists(os.path.join("refused", f[:-4] + ".ras")), "%s: nothing written" % f)

    rc, named = run(cases, "kept", "--keep-damaged")
    check(rc in (1, 3), "damaged files kept: status %d" % rc)
    kept = 0
    for f in cases:
        out = os.path.join("kept", f[:-4] + ".ras")
        check(f in named, "%s: named with --keep-damaged" % f)
        if os.path.exists(out):
            kept += 1
            check(pixels(out) == djpeg(f), "%s: the kept pixels equal djpeg's" % f)
    check(kept >= len(cases) // 3, "damaged files kept: %d of %d" % (kept, len(cases)))
    # One file alone: kept damaged is status 3, with the damage named.
    rc, text = run_rasconv("encode", "progressive_420_cut75.jpg", "alone.ras", "--keep-damaged")
    check(rc == 3 and "rasconv: progressive_420_cut75.jpg: truncated: premature end of JPEG file" in text,
          "a cut progressive file kept: status %d, %r" % (rc, text))
    rc, text = run_rasconv("encode", "progressive_420_cut75.jpg", "refused.ras")
    check(rc == 1 and not os.path.exists("refused.ras"), "a cut progressive file refused: status %d" % rc)
    print("%d sound files, %d damaged, %d of them kept" % (len(sound), len(cases), kept))
    return finish()


if __name__ == "__main__":
    raise SystemExit(main())
