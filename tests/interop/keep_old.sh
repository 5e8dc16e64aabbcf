#!/bin/sh
# Every output rasconv writes replaces its target only when it is complete: a
# run that fails while writing leaves an existing target byte for byte as it
# was and no temporary file behind; one that succeeds replaces the target
# whole (no tail of a longer old file).  Writes fail here through a file size
# limit (SIGXFSZ ignored, so that the write returns an error instead).
. "$(dirname "$0")/common.sh"

# limited ARGS: rasconv ARGS with writes capped at 16 KiB per file.
limited() { (trap '' XFSZ && ulimit -f 16 && rasconv "$@") >limited.out 2>&1; }

# leftovers DIR: fails when a temporary file of rasconv is left in DIR.
leftovers() {
  left=$(ls -a "$2" | grep 'rasconv-' || true)
  if [ -z "$left" ]; then pass; else fail "$1: left behind in $2: $left"; fi
}

# Noise, so that every output (PNG too) is larger than the limit.
awk 'BEGIN { srand(7); print "P3"; print 200, 150; print 255
  for (i = 0; i < 200 * 150; i++) print int(rand() * 256), int(rand() * 256), int(rand() * 256) }' >big.ppm
pnmtorast -standard big.ppm >big.ras 2>/dev/null
head -c 20000 big.ras >cut.ras  # truncated: repair has work to do
head -c 300000 /dev/zero | tr '\0' 'o' >old.bin  # longer than every output
mkdir -p dir

# Each case: a command line whose target is "out" (replaced by the name).
for cmd in "encode big.ppm out.ras" "encode big.ppm out.ras --rle" "decode big.ras out.png --threads 1" \
  "decode big.ras out.png" "decode big.ras out.ppm" "repair cut.ras out.ras" "repair cut.ras out.ras --rle" \
  "encode big.ppm --out-dir dir" "decode big.ras --out-dir dir --to pam" "repair cut.ras --out-dir dir"; do
  case $cmd in
    *--out-dir*) target=dir/$(echo "$cmd" | sed 's/^\([a-z]*\) \([a-z]*\)\..*--to \([a-z]*\).*/\2.\3/; s/^encode \([a-z]*\)\..*/\1.ras/; s/^repair \([a-z]*\)\..*/\1.ras/') ;;
    *) target=$(echo "$cmd" | sed 's/.* \(out\.[a-z]*\).*/\1/') ;;
  esac
  cp old.bin "$target"
  if limited $cmd; then
    fail "$cmd: succeeded past the file size limit"
  elif ! grep -q "rasconv: .*: cannot write file" limited.out; then
    fail "$cmd: expected a write failure, printed '$(cat limited.out)'"
  else
    pass
  fi
  cmp -s old.bin "$target" && pass || fail "$cmd: failed, but $target changed"
  leftovers "$cmd (failed)" "$(dirname "$target")"
  # Unlimited, the same command replaces the old file with the full output.
  rasconv $cmd >/dev/null 2>run.err || fail "$cmd: $(cat run.err)"
  cp "$target" fresh.out
  rm -f "$target"
  rasconv $cmd >/dev/null 2>&1
  cmp -s "$target" fresh.out && pass || fail "$cmd: replacing an old file gave other bytes than a new file"
  leftovers "$cmd" "$(dirname "$target")"
  rm -f "$target"
done

# Repairing a file in place: a failed save keeps the file, a good one mends it.
cp cut.ras same.ras
limited repair same.ras same.ras
cmp -s cut.ras same.ras && pass || fail "repair f f: failed, but the file changed"
rasconv repair same.ras same.ras >/dev/null || fail "repair f f"
rasconv check same.ras >/dev/null && pass || fail "repair f f: the file does not check clean"
leftovers "repair f f" .

# A target that is a directory is refused before anything is written: the
# failure names the target, and no temporary file is left.
mkdir -p busy.ras busy.png
for cmd in "encode big.ppm busy.ras" "decode big.ras busy.png" "repair cut.ras busy.ras"; do
  target=$(echo "$cmd" | sed 's/.* //')
  if rasconv $cmd >busy.out 2>&1; then
    fail "$cmd: succeeded over a directory"
  else
    grep -qx "rasconv: $target: is a directory; not replaced" busy.out && pass || fail "$cmd: printed '$(cat busy.out)'"
  fi
  leftovers "$cmd (refused)" .
done
rmdir busy.ras busy.png

# Standard output is written directly: the same bytes as a file gets.
piped() {  # FILE ARGS: rasconv ARGS to standard output gives FILE's bytes
  file=$1
  shift
  if stdio "$@" >piped.out; then
    cmp -s piped.out "$file" && pass || fail "$*: other bytes than $file"
  else
    fail "$*: $(cat stdio.err)"
  fi
}
rasconv repair cut.ras piped.ras >/dev/null 2>&1
piped piped.ras repair cut.ras -
rasconv encode big.ppm piped.ras --rle >/dev/null 2>&1
piped piped.ras encode big.ppm - --rle
rasconv decode big.ras piped.png >/dev/null 2>&1
piped piped.png decode big.ras - --to png
leftovers "output to -" .
# So is a device, which no rename can replace.
for cmd in "repair cut.ras /dev/null" "encode big.ppm /dev/null" "decode big.ras /dev/null --to png"; do
  rasconv $cmd >/dev/null 2>&1 && pass || fail "$cmd: failed"
done

finish
