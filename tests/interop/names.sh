#!/bin/sh
# File names reach the right file through the real DLL under Wine: Greek,
# CJK and emoji names through every command, each beside the look-alike
# ASCII file that the ANSI command line used to reach instead, which must
# stay untouched; wildcards expanded by rasconv itself under cmd.exe; runs
# whose outputs meet refused with nothing written; targets that are
# read-only, links, directories or very long; inputs that cannot seek; a
# closed pipe (interrupted runs: interrupt.sh; trailing spaces and dots,
# device names: exact_names.sh).  Not shown here: the Unix mode of a
# replaced file, which Wine maps to Windows access lists too coarsely to
# keep (docs/rasconv.md), and a console's UTF-16, which the module's own test
# reads back from a console of its own (tests/rasconv/text_out_test.cpp).
. "$(dirname "$0")/common.sh"

pattern pal 6 4 small.ppm
pnmtorast -standard small.ppm >plain.ras 2>/dev/null
echo "sentinel, not an image" >sentinel

# look-alikes NAME: the files the ANSI code page made of NAME, each a copy of
# the sentinel; unchanged: none of them changed.
lookalikes() {
  case $1 in
    Ωmega) echo "Omega.ras Omega.png Omega.ppm Omega2.ras Omega.json" ;;
    日本語) echo "???.ras ???.png ???.ppm ???2.ras" ;;
    emoji😀) echo "emoji?.ras emoji?.png emoji?.ppm emoji?2.ras emoji.ras" ;;
  esac
}

for name in Ωmega 日本語 emoji😀; do
  for l in $(lookalikes "$name"); do cp sentinel "$l"; done
  cp plain.ras "$name.ras"
  expect 0 "$name.ras: Sun raster file, standard" -- info "$name.ras"
  expect 0 "{\"file\":\"$name.ras\",\"clean\":true,\"defects\":[]}" -- check --json "$name.ras"
  expect 0 "" -- decode "$name.ras" "$name.png"
  expect 0 "" -- decode "$name.ras" "$name.ppm"
  same "decode $name" small.ppm "$name.ppm"
  expect 0 "" -- encode "$name.png" "${name}2.ras"
  expect 0 "rasconv: ${name}2.ras: no defects; rewritten as it was" -- repair "${name}2.ras" "${name}2.ras"
  rasttopnm "${name}2.ras" >"$name.back.ppm" 2>/dev/null
  same "encode $name" small.ppm "$name.back.ppm"
  mkdir -p "dir$name"
  expect 0 "" -- decode "$name.ras" --out-dir "dir$name" --to pam
  [ -s "dir$name/$name.pam" ] && pass || fail "decode --out-dir: no dir$name/$name.pam"
  # A missing name is reported as itself, not as its look-alike.
  expect 1 "rasconv: ${name}-missing.ras: cannot open file (no such file or directory)" -- info "${name}-missing.ras"
  for l in $(lookalikes "$name"); do cmp -s sentinel "$l" && pass || fail "$name: look-alike $l changed"; done
done
# An accented name in messages: UTF-8, not the code page.
cp sentinel 'café.ras'
expect 1 "rasconv: café.ras: not-sun-raster: magic number 73 65 6e 74, not 59 a6 6a 95" -- info 'café.ras'

# Wildcards, as cmd.exe passes them on: files only, by long name (c.rasx has
# a short name C~1.RAS or the like), no hidden file, in NTFS order.
mkdir wild && cd wild || exit 1
for f in b.ras A.ras Ωmega.ras c.rasx .hidden.ras; do cp ../plain.ras "$f"; done
mkdir dir.ras
exe="Z:$(printf '%s' "$RASCONV_EXE" | tr / '\\')"
sh "$WINE_RUN" cmd /c "$exe" info --json '*.ras' >wild.out 2>&1
got=$(sed 's/^{"file":"\([^"]*\)".*/\1/' wild.out | tr '\n' ' ')
[ "$got" = "A.ras b.ras Ωmega.ras " ] && pass || fail "cmd /c info *.ras: got '$got' ($(cat wild.out))"
sh "$WINE_RUN" cmd /c "$exe" check 'none*.ras' 'A.r?s' >wild.out 2>&1
[ $? -eq 1 ] && grep -qx "rasconv: none\*.ras: no file matches" wild.out && pass ||
  fail "a pattern without matches: $(cat wild.out)"
cd .. || exit 1

# Outputs that meet: refused before anything is written.
mkdir a b
cp plain.ras a/x.ras
cp plain.ras b/x.ras
expect 1 "rasconv: meet/x.png: output of both a/x.ras and b/x.ras; nothing written" -- decode a/x.ras b/x.ras --out-dir meet
[ ! -e meet ] && pass || fail "colliding outputs: meet/ was made: $(ls meet)"
cp small.ppm same.ppm
expect 1 "rasconv: same.ppm: output is also an input of the run; nothing written" -- encode same.ppm same.ppm --to ras  # --to ras: past the extension rule
cmp -s small.ppm same.ppm && pass || fail "encode same.ppm same.ppm changed it"

# Targets: read-only refused and kept, a link followed, a directory or a
# file where a directory belongs named, a 240-character name.
cp sentinel locked.ras
chmod 444 locked.ras
expect 1 "rasconv: locked.ras: file is read-only; not replaced" -- encode small.ppm locked.ras
cmp -s sentinel locked.ras && pass || fail "read-only target changed"
cp sentinel real.ras
ln -s real.ras link.ras
expect 0 "" -- encode small.ppm link.ras
[ -L link.ras ] && [ "$(readlink link.ras)" = real.ras ] && pass || fail "link.ras is no longer the link"
rasttopnm real.ras >real.ppm 2>/dev/null
same "through a link" small.ppm real.ppm
mkdir folder.ras
expect 1 "rasconv: folder.ras: cannot open file (it is a directory)" -- info folder.ras
expect 1 "rasconv: sentinel: not a directory (a file has that name)" -- decode plain.ras --out-dir sentinel
long=$(printf 'n%.0s' $(seq 236)).ras
expect 0 "" -- encode small.ppm "$long"
expect 0 "" -- encode small.ppm "$long"
[ -s "$long" ] && pass || fail "no 240-character output"

# Inputs that cannot seek: a FIFO is read whole, as standard input is.
mkfifo in.fifo
# fed FILE -- ARGS: rasconv ARGS while FILE is written into in.fifo.
fed() {
  file=$1
  shift 2
  cat "$file" >in.fifo &
  writer=$!
  out=$(rasconv "$@" 2>&1)
  status=$?
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  [ "$status" -eq 0 ] && pass || fail "rasconv $* from a FIFO: $out"
}
fed plain.ras -- info in.fifo
fed plain.ras -- check in.fifo
fed plain.ras -- decode in.fifo fifo.ppm
same "decode from a FIFO" small.ppm fifo.ppm
fed small.ppm -- encode in.fifo fifo.ras
rasttopnm fifo.ras >fifo.back.ppm 2>/dev/null
same "encode from a FIFO" small.ppm fifo.back.ppm

# A big image for the closed pipe (interrupted runs: interrupt.sh).
{ header24 3000 3000; head -c 27000000 /dev/urandom; } >slow.ras

# A closed pipe is said as such.
stdio decode slow.ras - --to ppm | head -c 10 >/dev/null
grep -qx "rasconv: -: cannot write file (the pipe was closed by its reader)" stdio.err && pass ||
  fail "closed pipe: $(cat stdio.err)"

finish
