#!/bin/sh
# The Wine wrapper (tools/wine-run.sh) on stand-in programs: a `wine` of the
# test's own, first on the PATH, prints what it is given and ends with the
# status it is given, so that each way a crash shows can be made at will.
# Under Wine's debugger a crashed program ends with status 0 now and then,
# its report on standard error the only sign: the wrapper must fail such a
# run on Wine's line, keep any other status as it is and pass the output on.
#
# Argument: the wrapper.
set -u
WRAPPER=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/sunras-wine-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-in: STATUS, text for standard output, text for standard error
# (printf escapes), as the wrapper hands its arguments on.
cat >"$work/wine" <<'EOF'
#!/bin/sh
printf "$2"
printf "$3" >&2
exit "$1"
EOF
chmod +x "$work/wine"

# run STATUS OUT ERR: the wrapper on the stand-in; sets rc, out and err.
run() {
  PATH="$work:$PATH" sh "$WRAPPER" "$1" "$2" "$3" >"$work/out" 2>"$work/err"
  rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

TESTS='[  PASSED  ] 1 test.\r\n'
PASSED='[  PASSED  ] 1 test.'

# A crash report with status 0 fails the run; the report is passed on and
# the wrapper says why it failed.  Each of Wine's words for a crash, and
# one that follows the program's own output on the same line (the program
# wrote no newline before it crashed).
while IFS='|' read -r name report; do
  run 0 "$TESTS" "$report"
  first=$(printf "$report" | head -n 1)
  if [ "$rc" -eq 0 ]; then
    fail "$name: a crash report with status 0 passed"
  elif ! printf '%s\n' "$out" | grep -qxF "$first"; then
    fail "$name: the crash report was not passed on: $out"
  elif ! printf '%s\n' "$out" | grep -qxF "$PASSED"; then
    fail "$name: the program's output was not passed on: $out"
  elif ! printf '%s\n' "$err" | grep -qF "wine-run: the program crashed"; then
    fail "$name: the wrapper did not say why it failed: $err"
  fi
done <<'EOF'
page fault|wine: Unhandled page fault on write access to 011F0000 at address 0040164B (thread 00ec), starting debugger...\nUnhandled exception: page fault on write access to 0x011f0000 in 32-bit code (0x0040164b).\n
exception code|wine: Unhandled exception 0xc0000409 in thread 24 at address 7B012345 (thread 0024), starting debugger...\n
stack overflow|wine: Unhandled stack overflow at address 00401000 (thread 0024), starting debugger...\n
illegal instruction|wine: Unhandled illegal instruction at address 00401000 (thread 0024), starting debugger...\n
division by zero|wine: Unhandled division by zero at address 00401000 (thread 0024), starting debugger...\n
privileged instruction|wine: Unhandled privileged instruction at address 00401000 (thread 0024), starting debugger...\n
without the debugger's lines|wine: Unhandled page fault on read access to 00000000 at address 00401000 (thread 0024), starting debugger...
EOF

run 0 '[ RUN      ] A.B\r\nhalf a line' 'wine: Unhandled page fault on read access to 00000000 at address 00401000 (thread 0024), starting debugger...\n'
if [ "$rc" -eq 0 ]; then
  fail "a crash report after a line cut short passed"
fi

# Any other status stays as it is, a crash's included; no report, no status
# 0 made into a failure.  Output comes back without carriage returns.
while IFS='|' read -r status report want; do
  run "$status" "$TESTS" "$report"
  if [ "$rc" -ne "$want" ]; then
    fail "status $status, report '$report': the wrapper ended with $rc, expected $want"
  elif [ "$out" != "$PASSED${report:+
$(printf "$report")}" ]; then
    fail "status $status: output '$out'"
  fi
done <<'EOF'
0||0
1||1
3||3
5|wine: Unhandled page fault on write access to 011F0000 at address 0040164B (thread 00ec), starting debugger...\n|5
0|Unhandled is a word a program may print\n|0
EOF
[ "$err" = "" ] || fail "a clean run: the wrapper said '$err'"

if [ "$failures" -ne 0 ]; then
  echo "wine_run_test: $failures failure(s)"
  exit 1
fi
echo "wine_run_test: every case as expected"
