#!/bin/sh
# The kit's example host (built as C89 and as C++98) on Sun raster files of
# every depth: its PAM holds the pixels netpbm reads from the input, and the
# file it saves is a standard file of the same depth that netpbm reads as the
# same image.  A failed save leaves an existing output file as it was.
# Arguments: RASCONV_EXE WINE_RUN MINIMAL_HOST_EXE MINIMAL_HOST_CXX98_EXE
HOST_C=$3
HOST_CXX=$4
set -- "$1" "$2"
. "$(dirname "$0")/../tests/interop/common.sh"

# The example loads sunras.dll and hostkernel.dll from its own folder.
bin=$(dirname "$HOST_C")

# Inputs: netpbm's 1-, 8- and 24-bit files, standard and byte-encoded; our
# encoder's 4- and 32-bit ones (no peer writes them), and ImageMagick's
# red-first 24- and 32-bit files (type 3).
pattern bw 13 7 bw.pbm
pattern grey 20 7 grey.pgm
pattern pal 13 7 pal.ppm
pattern rgb 13 25 rgb.ppm
for src in bw.pbm grey.pgm pal.ppm rgb.ppm; do
  for type in standard rle; do
    pnmtorast -$type "$src" >"nb_${type}_${src%.*}.ras" 2>/dev/null || fail "pnmtorast -$type $src"
  done
done
for depth in 4 8 32; do
  rasconv encode pal.ppm "our_$depth.ras" --depth $depth >/dev/null || fail "rasconv encode --depth $depth"
  rasconv encode pal.ppm "our_${depth}_rle.ras" --depth $depth --rle >/dev/null ||
    fail "rasconv encode --depth $depth --rle"
done
"$IM" rgb.ppm -type TrueColor sun:im_rgb.ras
"$IM" rgb.ppm -type TrueColorAlpha sun:im_rgba.ras

# run EXE IN OUT.pam OUT.ras: the example from its own folder, on files here.
run() { (cd "$bin" && sh "$WINE_RUN" "$1" "$work/$2" "$work/$3" "$work/$4"); }
field() { od -An -tu1 -j"$2" -N1 "$1" | tr -d ' '; }  # FILE OFFSET: one byte

depths=""
for exe in "$HOST_C" "$HOST_CXX"; do
  for f in nb_*.ras our_*.ras im_*.ras; do
    label="$(basename "$exe" .exe) $f"
    rm -f out.pam out.ras
    if ! run "$exe" "$f" out.pam out.ras >host.log; then
      fail "$label: $(cat host.log)"
      continue
    fi
    in_depth=$(field "$f" 15)
    if [ "$in_depth" = 4 ]; then
      # netpbm reads no 4-bit files: the reference is the image encoded, and
      # the saved file is read back by the example itself.
      cp pal.ppm peer.pnm
      run "$exe" out.ras saved.pam out2.ras >host.log || fail "$label: reading the saved file: $(cat host.log)"
      cp saved.pam saved.pnm
    else
      rasttopnm "$f" >peer.pnm 2>/dev/null || fail "$label: rasttopnm cannot read the input"
      rasttopnm out.ras >saved.pnm 2>/dev/null || fail "$label: rasttopnm cannot read the saved file"
    fi
    same "$label: PAM" out.pam peer.pnm
    same "$label: saved file" saved.pnm peer.pnm
    if [ "$(field out.ras 15) $(field out.ras 23)" = "$in_depth 1" ]; then pass; else
      fail "$label: saved depth and type $(field out.ras 15) $(field out.ras 23), expected $in_depth 1"
    fi
    case " $depths " in *" $in_depth "*) ;; *) depths="$depths $in_depth" ;; esac
  done
done
for d in 1 4 8 24 32; do
  case " $depths " in *" $d "*) pass ;; *) fail "no input of depth $d" ;; esac
done

# A save that fails leaves the old file as it was: here the temporary file
# cannot be made (a folder holds its name), so fltSave reports -14.
printf 'old' >keep.ras
mkdir keep.ras.part
if run "$HOST_C" nb_standard_bw.ras out.pam keep.ras >host.log; then
  fail "a failed save reported success"
else
  grep -q "save failed (-14)" host.log && pass || fail "failed save: $(cat host.log)"
fi
[ "$(cat keep.ras)" = old ] && pass || fail "the old output file was changed"
finish
