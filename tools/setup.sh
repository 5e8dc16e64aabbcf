#!/bin/sh
# Installs what the build and the tests need on Debian 12, when missing:
# the MinGW-w64 i686 toolchain, Wine with 32-bit support (the i386
# architecture is added for it), GoogleTest's sources, netpbm and ImageMagick
# (interoperability tests), stb (rasconv's image readers), zlib for the MinGW
# target (rasconv's PNG writer and reader), 32-bit and 64-bit zlib and 64-bit
# GoogleTest (the writer's native tests, under ASan and ThreadSanitizer),
# hyperfine and GNU time (the converter benchmark), procps (pgrep, in the
# Linux launcher), clang with its runtimes and multilib (the native sanitizer and
# fuzzing lane), qemu-user (the native lane runs a test under processor
# models without SSE2), Pillow for Debian's /usr/bin/python3 (a peer in the
# check and repair test).
set -e
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
need=""
for p in cmake make binutils g++-mingw-w64-i686 googletest netpbm imagemagick \
         gcc-multilib g++-multilib clang libclang-rt-14-dev libstb-dev libz-mingw-w64-dev \
         lib32z1-dev zlib1g-dev libgtest-dev \
         hyperfine time procps wine wine32:i386 qemu-user python3-pil; do
  have "$p" || need="$need $p"
done
[ -n "$need" ] || exit 0
echo "setup: installing$need"
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
