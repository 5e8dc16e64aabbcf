#!/bin/sh
# Runs a Windows program under Wine for CTest.  Wine's helper processes
# inherit stdout/stderr, so output goes through a file: otherwise the reader
# waits for them.  Lines come back without carriage returns.
: "${WINEPREFIX:=${HOME}/.cache/sunras-wine}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine reads Unix file names in the locale's character set: without a UTF-8
# one (no LANG at all, as on a new machine) a name with an accent
# reaches the program mangled.  A UTF-8 locale of the caller's stays;
# otherwise C.UTF-8, which every Debian system has.
case $(locale charmap 2>/dev/null) in
  UTF-8) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
out=$(mktemp)
wine "$@" </dev/null >"$out" 2>&1
rc=$?
tr -d '\r' <"$out"
rm -f "$out"
exit $rc
