#!/bin/sh
# Runs a Windows program under Wine for CTest.  Wine's helper processes
# inherit stdout/stderr, so output goes through a file: otherwise the reader
# waits for them.  Lines come back without carriage returns.
: "${WINEPREFIX:=${HOME}/.cache/sunras-wine}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
out=$(mktemp)
wine "$@" </dev/null >"$out" 2>&1
rc=$?
tr -d '\r' <"$out"
rm -f "$out"
exit $rc
