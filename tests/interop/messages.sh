#!/bin/sh
# Every failure of rasconv prints one line naming the file and the cause and
# exits nonzero; usage errors print the cause and a pointer to --help and
# exit 2.
. "$(dirname "$0")/common.sh"

# bytes N...: the bytes of those decimal values.
bytes() { for b in "$@"; do printf "\\$(printf %o "$b")"; done; }
# header W_HI W_LO H_HI H_LO DEPTH TYPE: a 32-byte header without a map.
header() {
  bytes 89 166 106 149 0 0 "$1" "$2" 0 0 "$3" "$4" 0 0 0 "$5" 0 0 0 0 0 0 0 "$6" 0 0 0 0 0 0 0 0
}

pattern bw 9 4 small.pbm
rasconv encode small.pbm good.ras >/dev/null || fail "cannot make good.ras"
echo "plain text, more than a Sun raster header holds" >text.txt
header 0 9 0 4 1 1 | head -c 20 >short.ras
header 0 9 0 4 16 1 >deep.ras
head -c 64 /dev/zero >>deep.ras
header 255 255 255 255 32 2 >huge.ras  # 65535 x 65535 at 32 bits: no buffer fits
head -c 64 /dev/zero >>huge.ras
printf 'P1\n65536 1\n' >wide.pbm
head -c 65536 /dev/zero | tr '\0' '0' >>wide.pbm
printf 'P6\n5 5\n255\nabc' >cut.ppm
header 0 0 0 4 8 1 >empty.ras
: >empty.txt
printf 'hello' >five.txt
mkdir alone && cp "$RASCONV_EXE" alone/  # no sunras.dll beside it

usage="Try 'rasconv --help' for the usage."
decode_usage="Try 'rasconv decode --help' for its usage."
encode_usage="Try 'rasconv encode --help' for its usage."
expect 2 "rasconv: no command (info, check, decode, encode or repair)" --
expect 2 "$usage" -- convert good.ras out.png
expect 2 "rasconv: convert: unknown command" -- convert good.ras out.png
expect 2 "rasconv: decode: takes an input and an output file, or inputs and --out-dir DIR" -- decode good.ras
expect 2 "rasconv: info: no input file" -- info
expect 2 "$decode_usage" -- decode good.ras out.jpg
expect 2 "$encode_usage" -- encode small.pbm out.ras --depth 7
expect 2 "$encode_usage" -- encode small.pbm out.ras --fast
expect 2 "rasconv: --depth: needs a value" -- encode small.pbm out.ras --depth
expect 2 "rasconv: --out-dir: needs a value" -- decode good.ras --out-dir
expect 2 "rasconv: unknown option --fast" -- encode small.pbm out.ras --fast
expect 1 "rasconv: text.txt: not a Sun raster file" -- info text.txt
# Too short for a header: info and decode say what check says.
for cmd in info decode; do
  expect 1 "rasconv: short.ras: short-header: file of 20 bytes; the header alone takes 32" -- $cmd short.ras out.png
  expect 1 "rasconv: empty.txt: not-sun-raster: file of 0 bytes" -- $cmd empty.txt out.png
  expect 1 "rasconv: five.txt: not-sun-raster: magic number 68 65 6c 6c, not 59 a6 6a 95" -- $cmd five.txt out.png
done
expect 1 "rasconv: missing.ras: cannot open file (no such file or directory)" -- decode missing.ras out.png
expect 1 "rasconv: deep.ras: unsupported depth (16 bits per pixel)" -- decode deep.ras out.png
expect 1 "rasconv: huge.ras: image too large: 65535 x 65535 pixels, limit 1073741824 pixels" -- decode huge.ras out.png
expect 1 "rasconv: no/such/dir.png: cannot create file (no such file or directory)" -- decode good.ras no/such/dir.png
expect 1 "rasconv: no/such/dir.ras: cannot create file (no such file or directory)" -- encode small.pbm no/such/dir.ras
expect 1 "rasconv: /dev/full: cannot write file (disk full)" -- encode small.pbm /dev/full
# A file on a full disk (a 64 KiB tmpfs, where this machine lets a test
# mount one): "(disk full)" from the plug-in's saves too, in every coding.
mkdir full
if mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
  trap 'umount "$work/full"; rm -rf "$work"' EXIT
  head -c 270000 /dev/urandom >noise  # 300 x 300 pixels that no coding makes small
  { header24 300 300; cat noise; } >big.ras
  { printf 'P6\n300 300\n255\n'; cat noise; } >big.ppm
  expect 1 "rasconv: full/a.ras: cannot write file (disk full)" -- encode big.ppm full/a.ras
  expect 1 "rasconv: full/b.ras: cannot write file (disk full)" -- encode big.ppm full/b.ras --rle
  expect 1 "rasconv: full/c.ras: cannot write file (disk full)" -- repair big.ras full/c.ras --rle
  expect 1 "rasconv: full/d.ras: cannot write file (disk full)" -- repair big.ras full/d.ras
  expect 1 "rasconv: full/e.png: cannot write file (disk full)" -- decode big.ras full/e.png
  [ -z "$(ls -A full)" ] && pass || fail "a full disk: left behind: $(ls -A full)"
fi
expect 1 "rasconv: wide.ras: image too large for a Sun raster file (65536 or more pixels wide or high)" -- encode wide.pbm wide.ras
expect 1 "rasconv: text.txt: not a PNG, JPEG, BMP, TGA, GIF, PBM, PGM, PPM or PAM image" -- encode text.txt out.ras
expect 1 "rasconv: cut.ppm: truncated: 5 of 5 rows missing" -- encode cut.ppm out.ras
# A PNG signature damaged by a text-mode transfer (CR LF to LF, LF to CR LF,
# the top bit cut) is named as such, not as bytes no reader knows.
rasconv decode good.ras good.png >/dev/null 2>&1
for sig in '\211PNG\n\032\n' '\211PNG\r\r\n\032\r\n' '\011PNG\r\n\032\n'; do
  { printf "$sig"; tail -c +9 good.png; } >sig.png
  expect 1 "rasconv: sig.png: corrupt: PNG signature damaged (its line ends converted, as by a transfer in text mode)" -- encode sig.png out.ras
done
expect 1 "rasconv: empty.ras: image has no pixels (width or height is 0)" -- decode empty.ras out.png
out=$(sh "$WINE_RUN" alone/rasconv.exe info good.ras 2>&1)
if [ $? -eq 1 ] && printf "%s\n" "$out" | grep -q "^rasconv: .*hostkernel.dll: cannot load library (it or a library it needs is missing)$"; then pass; else fail "rasconv without its DLLs: $out"; fi
expect 0 "  depth:        1 bit per pixel" -- info good.ras

# The options of several files and of the PNG writer.
expect 2 "$decode_usage" -- decode good.ras good.ras out.png
expect 2 "$decode_usage" -- decode good.ras out.png --threads 0
expect 2 "$decode_usage" -- decode good.ras --out-dir d --to ras
expect 2 "$encode_usage" -- encode small.pbm --out-dir d --to png
expect 2 "Try 'rasconv info --help' for its usage." -- info good.ras --fast
expect 2 "rasconv: repair: --rle and --std exclude each other" -- repair good.ras out.ras --rle --std
expect 0 "usage:" -- --help
expect 1 "rasconv: missing.ras: cannot open file (no such file or directory)" -- decode missing.ras --out-dir d
# JSON is UTF-8 whatever the code page: "café.ras" (a UTF-8 name here, é in
# the ANSI code page for rasconv) comes out as c3 a9, not as the code page's e9.
cafe=$(printf 'caf\303\251.ras')
cp good.ras "$cafe"
json=$(rasconv info --json "$cafe" 2>&1 | od -An -tx1 | tr -d ' \n')
case "$json" in *636166c3a92e726173*) pass ;; *) fail "info --json of a name with an accent: $json" ;; esac
# The JSON of info and check parses, and gives back every name as it was
# given: quotes, backslashes (every Windows path with a folder) and control
# characters included, for files that exist and for ones that do not.
mkdir -p sub
cp good.ras sub/good.ras
for cmd in info check; do
  for name in 'sub\good.ras' 'say "hi".ras' "$(printf 'tab\there\001.ras')" 'back\\slash.ras'; do
    rasconv $cmd --json "$name" 2>/dev/null >json.out
    if /usr/bin/python3 -c 'import json, sys
lines = open("json.out", encoding="utf-8").read().splitlines()
obj = json.loads([l for l in lines if l.startswith("{")][0])  # the message follows on stderr
sys.exit(0 if obj["file"] == sys.argv[1] and ("error" in obj) == (sys.argv[2] == "missing") else 1)' \
      "$name" "$([ "$name" = 'sub\good.ras' ] && echo found || echo missing)"; then
      pass
    else
      fail "$cmd --json '$name': $(cat json.out)"
    fi
  done
done
if i686-w64-mingw32-objdump -p "$RASCONV_EXE" | grep -q "large address aware"; then pass; else
  fail "rasconv.exe is not large address aware"
fi

finish
