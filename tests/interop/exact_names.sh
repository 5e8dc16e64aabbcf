#!/bin/sh
# A name reaches the file it spells and no other: names ending in a space or
# a dot beside the plain name (which must stay untouched) through every
# command and through rasconv's own wildcard; Windows device names refused
# by name as inputs and outputs, with a real file of that name present; a
# name that is not UTF-8 and a part longer than a directory allows refused;
# devices asked for as devices still written.
. "$(dirname "$0")/common.sh"

pattern pal 6 4 plain.ppm
pattern rgb 3 2 odd.ppm
rasconv encode plain.ppm plain.ras >/dev/null 2>&1 || fail "cannot make plain.ras"
rasconv encode odd.ppm odd.ras >/dev/null 2>&1 || fail "cannot make odd.ras"
cp plain.ras keep.ras
echo "sentinel, not an image" >sentinel

# untouched LABEL: t.ras and every sentinel as they were.
untouched() {
  cmp -s plain.ras t.ras && pass || fail "$1: t.ras changed"
  for f in out.ppm new.ras copy.ras; do cmp -s sentinel "$f" && pass || fail "$1: $f changed"; done
}

# The odd file: 3 x 2 pixels and trailing bytes (check names them, the
# pixels stay the file's own), beside t.ras of 6 x 4 pixels.
for s in ' ' '.' ' .' '..'; do
  odd="t.ras$s"
  cp plain.ras t.ras
  { cat odd.ras; printf 'trailing'; } >"$odd"
  for f in out.ppm new.ras copy.ras; do cp sentinel "$f"; done
  expect 0 "  width:        3 pixels" -- info "$odd"
  expect 1 "$odd: trailing-data: 8 bytes after the image data" -- check "$odd"
  expect 0 "" -- decode "$odd" "out.ppm$s" --to ppm
  same "decode '$odd'" odd.ppm "out.ppm$s"
  expect 0 "" -- encode odd.ppm "new.ras$s" --to ras
  rasttopnm "new.ras$s" >back.ppm 2>/dev/null
  same "encode to 'new.ras$s'" odd.ppm back.ppm
  fixed="rasconv: $odd: fixed trailing-data: 8 bytes after the image data; extra bytes dropped"
  expect 0 "$fixed" -- repair "$odd" "copy.ras$s"
  [ "$(wc -c <"copy.ras$s")" -eq "$(wc -c <odd.ras)" ] && pass || fail "repair '$odd': 'copy.ras$s' is not the mended file"
  expect 0 "$fixed" -- repair "$odd" "$odd"
  [ "$(wc -c <"$odd")" -eq "$(wc -c <odd.ras)" ] && pass || fail "repair '$odd' '$odd': not the mended file"
  untouched "'$s'"
  rm -f "$odd" "out.ppm$s" "new.ras$s" "copy.ras$s"
done

# rasconv's own wildcard: each match is opened as itself.
cp plain.ras t.ras
{ cat odd.ras; printf 'trailing'; } >"t.ras "
{ cat odd.ras; printf 'trailing'; } >"t.ras."
out=$(rasconv check 't.ras*' 2>&1)
[ $? -eq 1 ] && pass || fail "check 't.ras*': status other than 1"
got=$(printf '%s\n' "$out" | sed 's/: .*//' | tr '\n' '|')
[ "$got" = "t.ras |t.ras.|" ] && pass || fail "check 't.ras*': defects of '$got' ($out)"
out=$(rasconv info --json 't.ras*' 2>&1)
got=$(printf '%s\n' "$out" | sed 's/^{"file":"\([^"]*\)".*"width":\([0-9]*\).*/\1=\2/' | tr '\n' '|')
[ "$got" = "t.ras=6|t.ras =3|t.ras.=3|" ] && pass || fail "info 't.ras*': '$got' ($out)"
# t.ras and `t.ras ` (extension "ras ") both give t.ppm: refused as one.
expect 1 "rasconv: wild/t.ppm: output of both t.ras and t.ras ; nothing written" -- decode 't.ras*' --out-dir wild --to ppm
[ ! -e wild ] && pass || fail "outputs that meet: wild/ was made"
expect 0 "" -- decode 't.ras?' --out-dir wild --to ppm
same "wildcard decode of 't.ras.'" odd.ppm wild/t.ras.ppm
cmp -s plain.ras t.ras && pass || fail "the wildcard runs changed t.ras"
rm -f "t.ras " "t.ras."

# Device names: refused by name, status 1, at once, as inputs (a real file
# of that name beside, which must not be read for it) and as outputs
# (nothing made).
for name in aux nul NUL.png "nul .png" "nul..ras" con.ras prn Aux.tar.gz com1 COM9.png lpt1.ras lpt9 conin\$; do
  cp plain.ras "$name"
  expect 1 "rasconv: $name: cannot open file (the name is a Windows device name)" -- info "$name"
  expect 1 "rasconv: $name: cannot open file (the name is a Windows device name)" -- check "$name"
  rm -f "$name"
  expect 1 "rasconv: $name: cannot create file (the name is a Windows device name)" -- decode plain.ras "$name" --to png
  expect 1 "rasconv: $name: cannot create file (the name is a Windows device name)" -- encode plain.ppm "$name" --to ras
  [ ! -e "$name" ] && pass || fail "a file '$name' was made"
done
# Not device names: the name goes on past the device's letters.
for name in null.ras con1.ras com10.png auxiliary.ras lpt.ras; do
  expect 0 "" -- decode plain.ras "$name" --to png
  [ -s "$name" ] && pass || fail "no file '$name'"
done
# A device asked for as one is written directly; standard output stays "-".
expect 0 "" -- decode plain.ras '\\.\NUL' --to png
expect 0 "" -- encode plain.ppm /dev/null --to ras
rasconv decode plain.ras - --to ppm 2>/dev/null >stdout.ppm
same "decode to -" plain.ppm stdout.ppm

# A name that is not UTF-8 (Wine passes U+FFFD for its byte): refused,
# never written under a look-alike.
bad=$(printf 'out\376.png')
shown=$(printf 'out\357\277\275.png')
expect 1 "rasconv: $shown: cannot create file (the name is not valid UTF-8)" -- decode plain.ras "$bad"
cp plain.ras "$(printf 'in\376.ras')"
expect 1 "rasconv: $(printf 'in\357\277\275.ras'): cannot open file (the name is not valid UTF-8)" -- info "$(printf 'in\376.ras')"
expect 1 "rasconv: $(printf 'in\357\277\275.ras'): cannot open file (the name is not valid UTF-8)" -- check 'in*.ras'
left=$(ls | grep -c "$(printf '\357\277\275')")
[ "$left" -eq 0 ] && pass || fail "a name with U+FFFD was made: $(ls | grep "$(printf '\357\277\275')")"
[ ! -e "$bad" ] && pass || fail "'$bad' was written"

# A part of 256 characters: longer than a directory allows.
long=$(printf 'n%.0s' $(seq 252)).png
expect 1 "rasconv: $long: cannot create file (file name is too long)" -- decode plain.ras "$long"
expect 1 "rasconv: $long: cannot open file (file name is too long)" -- info "$long"
# --out-dir makes every missing directory above it.
expect 0 "" -- decode plain.ras --out-dir new/b/c
[ -s new/b/c/plain.png ] && pass || fail "--out-dir new/b/c: no new/b/c/plain.png"

finish
