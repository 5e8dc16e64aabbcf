#!/bin/sh
# Several files at once (--jobs): the same standard output, standard error,
# exit status and output files as one file after another, on a mix of good
# and bad files; no progress bar where standard error is a file; --quiet;
# and four runs writing one new target at once all succeed.
. "$(dirname "$0")/common.sh"

# apart OUT ERR ARGS: rasconv with standard output and error in two files,
# as they are (carriage returns too), and the caller's standard input.
apart() {
  o=$1 e=$2
  shift 2
  WINEPREFIX=${WINEPREFIX:-$HOME/.cache/sunras-wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" wine "$RASCONV_EXE" "$@" >"$o" 2>"$e"
}
bytes() { for b in "$@"; do printf "\\$(printf %o "$b")"; done; }

pattern pal 40 30 pal.ppm
pattern rgb 50 20 rgb.ppm
pattern grey 33 17 grey.pgm
pattern bw 21 9 bw.pbm
rasconv encode pal.ppm pal8.ras --depth 8 >/dev/null 2>&1 &&
  rasconv encode pal.ppm pal8rle.ras --depth 8 --rle >/dev/null 2>&1 &&
  rasconv encode rgb.ppm rgb24.ras >/dev/null 2>&1 &&
  rasconv encode grey.pgm grey8.ras --rle >/dev/null 2>&1 &&
  rasconv encode bw.pbm bw1.ras >/dev/null 2>&1 || fail "cannot make the test files"
echo "plain text, longer than a Sun raster header" >text.txt
head -c 500 rgb24.ras >cut.ras
cp pal8.ras trailing.ras && printf 'extra bytes' >>trailing.ras
head -c 20 pal8.ras >short.ras
bytes 89 166 106 149 0 0 0 9 0 0 0 4 0 0 0 16 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 >deep.ras
head -c 64 /dev/zero >>deep.ras
printf 'P6\n5 5\n255\nabc' >cut.ppm
ras="pal8.ras cut.ras text.txt pal8rle.ras missing.ras rgb24.ras trailing.ras short.ras grey8.ras deep.ras bw1.ras"
# More files than the threads keep ahead of the one printed next.
many=""
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
  for f in $ras; do
    [ -f "$f" ] && cp "$f" "m$i-$f"
    many="$many m$i-$f"
  done
done
: >stdin.ras
images="pal.ppm cut.ppm rgb.ppm text.txt grey.pgm missing.ppm bw.pbm"

# alike LABEL ARGS: ARGS with --jobs 1 and with --jobs 2 and 5 print the
# same bytes, exit alike and write the same files (in out-1/, out-N/).
alike() {
  label=$1
  shift
  rm -rf out-1 && mkdir out-1
  apart 1.out 1.err "$@" --jobs 1 <stdin.ras
  want=$?
  for n in 2 5; do
    rm -rf "out-$n" && mkdir "out-$n"
    args=$(echo "$*" | sed "s|out-1|out-$n|")
    apart "$n.out" "$n.err" $args --jobs "$n" <stdin.ras
    got=$?
    [ "$got" -eq "$want" ] && pass || fail "$label --jobs $n: exit $got, with --jobs 1 $want"
    cmp -s 1.out "$n.out" && pass || fail "$label --jobs $n: other standard output: $(diff 1.out "$n.out" | head -5)"
    cmp -s 1.err "$n.err" && pass || fail "$label --jobs $n: other standard error: $(diff 1.err "$n.err" | head -5)"
    diff -r out-1 "out-$n" >/dev/null && pass || fail "$label --jobs $n: other files: $(diff -r out-1 "out-$n" | head -3)"
  done
  [ -s 1.out ] || [ -s 1.err ] || fail "$label: printed nothing, so compared nothing"
}

alike "info" info $ras
alike "info --json" info --json $many
alike "check" check $many
alike "check --json" check --json $ras
alike "decode to PNG" decode $ras --out-dir out-1
alike "decode to PAM" decode $many --out-dir out-1 --to pam --threads 3
alike "decode, damage only" decode pal8.ras cut.ras rgb24.ras trailing.ras grey8.ras --out-dir out-1
alike "encode" encode $images --out-dir out-1 --rle
alike "repair" repair $many --out-dir out-1
alike "repair --rle" repair $ras --out-dir out-1 --rle
# Standard input, named twice among other files: one stream, read once.
cp pal8rle.ras stdin.ras
alike "info with standard input" info pal8.ras - rgb24.ras -
cp trailing.ras stdin.ras
alike "check with standard input" check --json - cut.ras - cut.ras -

# A run of files with standard error in a file shows no bar, however long
# it takes; a repair's notes are the only lines.
apart /dev/null bar.err repair $many --out-dir out-1 --jobs 1
apart /dev/null bar2.err decode $many --out-dir out-1 --jobs 3
cat bar2.err >>bar.err
cr=$(printf '\r')
grep -q "$cr\|%" bar.err && fail "a progress bar in a file: $(grep "$cr\|%" bar.err | head -2)" || pass
grep -qv '^rasconv: m[0-9]*-[a-z0-9]*\.[a-z]*: ' bar.err && fail "lines that are no message: $(grep -v '^rasconv: m' bar.err | head -2)" || pass

# --quiet (-q) keeps the notes of what went well to itself, not the failures.
for q in --quiet -q; do
  apart q.out q.err repair trailing.ras fixed.ras $q
  rc=$?
  [ $rc -eq 0 ] && [ ! -s q.err ] && [ ! -s q.out ] && pass || fail "repair $q: exit $rc, printed '$(cat q.out q.err)'"
  apart q.out q.err repair trailing.ras short.ras --out-dir out-1 $q
  [ "$(cat q.err)" = "rasconv: short.ras: cannot repair: short-header: $(rasconv check short.ras | sed 's/^short.ras: short-header: //')" ] &&
    pass || fail "repair $q with a failure: '$(cat q.err)'"
done
# Damage is named however quiet the run.
apart q.out q.err decode cut.ras cut.png -q
rc=$?
[ $rc -eq 3 ] && grep -q "^rasconv: cut.ras: truncated" q.err && pass || fail "decode of damage -q: exit $rc, '$(cat q.err)'"
apart notes.out notes.err repair trailing.ras fixed.ras
grep -q "^rasconv: trailing.ras: fixed trailing-data" notes.err && pass || fail "repair without --quiet: '$(cat notes.err)'"
apart usage.out usage.err info pal8.ras --jobs 0
[ $? -eq 2 ] && grep -q "^rasconv: --jobs 0: must be 1 to 64" usage.err && pass || fail "--jobs 0: $(head -1 usage.err)"

# Four runs that write one new target at once, each from another input:
# every one succeeds, and the target is whole, the output of one of them.
writers="pal8.ras pal8rle.ras rgb24.ras grey8.ras"
for f in $writers; do rasconv decode "$f" "one-$f.png" >/dev/null 2>&1; done
for round in 1 2 3; do
  rm -f same.png w-*
  for f in $writers; do
    (apart "w-$f.out" "w-$f.err" decode "$f" same.png; echo $? >"w-$f.status") &
  done
  wait
  whole=no
  for f in $writers; do
    [ "$(cat "w-$f.status")" = 0 ] && [ ! -s "w-$f.err" ] && pass ||
      fail "writer of $f (round $round): exit $(cat "w-$f.status"), '$(cat "w-$f.err")'"
    cmp -s same.png "one-$f.png" && whole=yes
  done
  [ $whole = yes ] && pass || fail "same.png is no writer's whole output (round $round)"
  ls rasconv-*.tmp >/dev/null 2>&1 && fail "temporary files left: $(ls rasconv-*.tmp)" || pass
done

finish
