#!/bin/sh
# Installs what the build and the tests need on Debian 12, when missing:
# the MinGW-w64 i686 toolchain, Wine with 32-bit support (the i386
# architecture is added for it), GoogleTest's sources, netpbm and ImageMagick
# (interoperability tests), zlib for the MinGW
# target (rasconv's PNG writer and reader), 32-bit and 64-bit zlib and 64-bit
# GoogleTest (the writer's native tests, under ASan and ThreadSanitizer),
# hyperfine and GNU time (the converter benchmark), procps (pgrep, in the
# Linux launcher), clang with its runtimes and multilib (the native sanitizer and
# fuzzing lane), qemu-user (the native lane runs a test under processor
# models without SSE2), Pillow for Debian's /usr/bin/python3 (a peer in the
# check and repair test); for rasconv's JPEG reader, nasm (the SIMD code of
# libjpeg-turbo), dpkg-dev (dpkg-source unpacks libjpeg-turbo's source) and
# libjpeg-turbo-progs (djpeg, cjpeg and jpegtran: the JPEG tests' peer and
# the benchmark's), then libjpeg-turbo's source itself (below).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
need=""
for p in cmake make binutils g++-mingw-w64-i686 googletest netpbm imagemagick \
         gcc-multilib g++-multilib clang libclang-rt-14-dev libz-mingw-w64-dev \
         lib32z1-dev zlib1g-dev libgtest-dev \
         hyperfine time procps wine wine32:i386 qemu-user python3-pil \
         nasm dpkg-dev libjpeg-turbo-progs; do
  have "$p" || need="$need $p"
done
if [ -n "$need" ]; then
  echo "setup: installing$need"
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
fi

# libjpeg-turbo's source, once per checkout, into build/third_party
# (cmake/libjpeg_turbo.cmake builds it statically in each build tree).
# Debian has no MinGW build of it, so Debian's source package is fetched
# through an apt configuration of our own: a private source list, index and
# cache, with a deb-src line for each Debian main archive and suite that the
# machine's own sources name (security updates included), so that the
# machine's apt set-up is left as it is.  apt checks the files against the
# archive's signed index, as it does for any package.
jpeg_src="$root/build/third_party/libjpeg-turbo"
[ -f "$jpeg_src/jpeglib.h" ] && exit 0
echo "setup: fetching libjpeg-turbo's source"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' 'Created-By: Packages' |
  awk '$3 == "main" && $4 == "Debian" && !seen[$1 " " $2]++ { print "deb-src " $1 " " $2 " main" }' >"$work/sources.list"
[ -s "$work/sources.list" ] || { echo "setup: no Debian archive in the machine's apt sources" >&2; exit 1; }
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
# apt downloads as its own unprivileged user where it can write.
chmod 777 "$work/src"
private="-o Dir::Etc::SourceList=$work/sources.list -o Dir::Etc::SourceParts=/dev/null"
private="$private -o Dir::State::Lists=$work/lists -o Dir::Cache=$work/cache"
# shellcheck disable=SC2086
apt-get $private -qq update
# shellcheck disable=SC2086
(cd "$work/src" && apt-get $private -qq source libjpeg-turbo >/dev/null)
unpacked=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
[ -f "$unpacked/jpeglib.h" ] || { echo "setup: libjpeg-turbo's source did not unpack" >&2; exit 1; }
mkdir -p "$root/build/third_party"
rm -rf "$jpeg_src.new"
mv "$unpacked" "$jpeg_src.new"
mv "$jpeg_src.new" "$jpeg_src"
