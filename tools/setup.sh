#!/bin/sh
# Installs what the build and the tests need on Debian 12, when missing.
set -e
need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
for p in cmake make g++-mingw-w64-i686 mingw-w64-tools googletest netpbm imagemagick \
         gcc-multilib g++-multilib clang libclang-rt-14-dev libstb-dev zip unzip binutils; do
  have "$p" || need="$need $p"
done
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  updated=""
fi
have wine || need="$need wine"
have wine32:i386 || need="$need wine32:i386"
if [ -n "$need" ]; then
  echo "setup: installing$need"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $need >/dev/null
fi
