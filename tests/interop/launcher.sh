#!/bin/sh
# The Linux launcher (tools/bin/rasconv) run as a user runs it, on the build
# under test: standard input and output pass every byte, standard error stays
# apart, rasconv's exit status comes back, text lines end in LF alone, and a
# command line too long for Windows is said as such.
# Arguments: RASCONV_EXE WINE_RUN LAUNCHER
LAUNCHER=$3
. "$(dirname "$0")/common.sh"
BUILD_DIR=$(dirname "$(dirname "$RASCONV_EXE")")
export BUILD_DIR
launch() { "$LAUNCHER" "$@"; }

# A raw PPM holding every byte value, CR, LF, Ctrl-Z, NUL and the run-length
# escape 0x80 among them, and longer than a pipe holds at once.
i=0
while [ $i -lt 256 ]; do
  printf "\\$(printf %o $i)"
  i=$((i + 1))
done >all.bin
{
  printf 'P6\n256 100\n255\n'
  i=0
  while [ $i -lt 300 ]; do cat all.bin; i=$((i + 1)); done
} >in.ppm
rasconv encode in.ppm file.ras >/dev/null || fail "encode in.ppm file.ras"
rasconv encode in.ppm file-rle.ras --rle >/dev/null || fail "encode in.ppm file-rle.ras --rle"
rasconv decode file.ras file.pam >/dev/null || fail "decode file.ras file.pam"

# piped LABEL FILE ARGS: the launcher's standard output gives FILE's bytes.
piped() {
  label=$1 file=$2
  shift 2
  if launch "$@" 2>>err | cmp -s - "$file"; then pass; else fail "$label: other bytes than $file"; fi
}
piped "decode to a pipe" in.ppm decode file.ras - --to ppm
piped "encode from a file to a pipe" file.ras encode - - <in.ppm
if cat in.ppm | launch encode - - --rle 2>>err | cmp -s - file-rle.ras; then pass; else
  fail "encode from a pipe to a pipe: other bytes than file-rle.ras"
fi
launch decode - - --to pam <file.ras >out.pam 2>>err
cmp -s out.pam file.pam && pass || fail "decode - - --to pam: other bytes than file.pam"
if launch encode - - --rle <in.ppm 2>>err | launch decode - - --to ppm 2>>err | cmp -s - in.ppm; then pass; else
  fail "round trip through two launchers: other bytes than in.ppm"
fi
[ -s err ] && fail "the conversions printed on standard error: $(cat err)" || pass

# A failing file among good ones: the status is rasconv's, the cause goes to
# standard error alone, and no line of either ends in CR.
cp file.ras good.ras
launch info good.ras missing.ras >info.out 2>info.err
rc=$?
[ $rc -eq 1 ] && pass || fail "info good.ras missing.ras: exit $rc, expected 1"
grep -qx "  format code:  55" info.out && ! grep -q missing info.out && pass ||
  fail "info's standard output: $(cat info.out)"
[ "$(cat info.err)" = "rasconv: missing.ras: cannot open file (no such file or directory)" ] && pass ||
  fail "info's standard error: $(cat info.err)"
cr=$(printf '\r')
grep -q "$cr" info.out info.err && fail "text lines end in CR LF" || pass
launch decode good.ras out.jpg 2>usage.err
rc=$?
[ $rc -eq 2 ] && [ "$(cat usage.err)" = "rasconv: out.jpg: output must end in .png, .ppm, .pgm, .pbm or .pam
Try 'rasconv decode --help' for its usage." ] && pass || fail "a usage error: exit $rc, $(cat usage.err)"

# With standard input closed the launcher still runs rasconv.
launch --version <&- >version.out 2>&1 && grep -q "^rasconv " version.out && pass ||
  fail "standard input closed: $(cat version.out)"

# A name with an accent arrives intact under a locale that is not UTF-8.
cafe=$(printf 'caf\303\251.ras')
cp good.ras "$cafe"
json=$(LC_ALL=C launch info --json "$cafe" 2>&1 | od -An -tx1 | tr -d ' \n')
case "$json" in *636166c3a92e726173*) pass ;; *) fail "info --json of a name with an accent: $json" ;; esac

# A command line over the 32767 characters Windows takes (a shell's
# expansion of 210 names of about 200 characters, 42,000 in all): the
# message says to quote the wildcard, and the quoted one does the run.
mkdir many
stem=$(printf 'x%.0s' $(seq 190))
for i in $(seq 100 309); do cp good.ras "many/$stem-$i.ras"; done
launch info many/*.ras >many.out 2>many.err
rc=$?
[ $rc -eq 2 ] && pass || fail "a command line of 42,000 characters: exit $rc, expected 2"
grep -q "^rasconv: the command line is too long for Windows (.* characters, at most 32767): quote the wildcard (rasconv info 'many/\*.ras') so that rasconv expands it itself$" many.err &&
  [ ! -s many.out ] && pass || fail "a command line of 42,000 characters: $(cat many.err)"
launch info 'many/*.ras' >many.out 2>many.err
rc=$?
[ $rc -eq 0 ] && [ "$(grep -c '^  format code:  ' many.out)" -eq 210 ] && pass ||
  fail "info 'many/*.ras': exit $rc, $(grep -c '^  format code:  ' many.out) files ($(cat many.err))"

finish
