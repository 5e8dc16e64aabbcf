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
# Every unhandled exception starts Wine's debugger (winedbg --auto, which
# prints the backtrace); with it, a crashed process ends with status 0 in one
# crash of three to eight under load (without it, never).  So Wine's own line
# for the crash fails the run whatever the status.
if [ $rc -eq 0 ] && grep -q 'wine: Unhandled ' "$out"; then
  echo "wine-run: the program crashed (Wine's report above), yet ended with status 0" >&2
  rc=1
fi
rm -f "$out"
exit $rc
