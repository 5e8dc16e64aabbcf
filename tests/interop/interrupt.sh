#!/bin/sh
# An interrupted run ends at once: status 130, "rasconv: interrupted: OUT not
# written" for each output under way, no temporary file left, and no later
# file of the run started (its output would appear, or its "cannot create
# file (interrupted)").  Ctrl-C reaches a Windows program under Wine as
# SIGINT; TERM and HUP (timeout, kill, a closed terminal) reach it only
# through the Linux launcher, which passes them on as an interrupt, also
# when they are sent to the launcher's whole process group.
# Arguments: RASCONV_EXE WINE_RUN LAUNCHER
LAUNCHER=$3
. "$(dirname "$0")/common.sh"
BUILD_DIR=$(dirname "$(dirname "$RASCONV_EXE")")
export BUILD_DIR

# About a second of decoding on one thread.
{ header24 3000 3000; head -c 27000000 /dev/urandom; } >slow.ras
for i in 2 3 4 5 6; do ln slow.ras "slow$i.ras"; done

# started DIR N: waits until N temporary files show in DIR; false if never.
started() {
  for i in $(seq 400); do
    [ "$(ls "$1" | grep -c '^rasconv-.*\.tmp$')" -ge "$2" ] && return 0
    sleep 0.05
  done
  return 1
}

# ended PID: waits for PID; a run that has not ended a minute after its
# interrupt (one that went on, or hangs) is killed, and its status is 255.
ended() {
  for i in $(seq 1200); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$1" 2>/dev/null && kill -KILL "$1"
  wait "$1"
}

# interrupted LABEL SIGNAL PID DIR EXPECTED: sends SIGNAL to PID once N
# outputs are under way in DIR (N the lines EXPECTED has), then checks the
# status, that standard error (run.err) is EXPECTED alone, and that DIR is
# empty.
interrupted() {
  label=$1 signal=$2 pid=$3 dir=$4 expected=$5
  if ! started "$dir" "$(printf '%s\n' "$expected" | wc -l)"; then
    wait "$pid"
    fail "$label: the temporary files never showed ($(ls -A "$dir"))"
    return
  fi
  kill "-$signal" "$pid"
  ended "$pid"
  status=$?
  [ "$status" -eq 130 ] && pass || fail "$label: exit $status, expected 130 ($(cat run.err))"
  # The jobs under way in any order.
  [ "$(sort run.err)" = "$(printf '%s\n' "$expected" | sort)" ] && pass ||
    fail "$label: printed '$(cat run.err)', expected '$expected'"
  left=$(ls -A "$dir")
  [ -z "$left" ] && pass || fail "$label: left behind in $dir/: $left"
}

# Ctrl-C, one file.
mkdir one
WINEDEBUG=-all wine "$RASCONV_EXE" decode slow.ras one/out.png --threads 1 >/dev/null 2>run.err </dev/null &
interrupted "Ctrl-C" INT $! one "rasconv: interrupted: one/out.png not written"

# Ctrl-C in a run of two jobs: the two files under way are named, and none
# of the four after them starts.
mkdir jobs
WINEDEBUG=-all wine "$RASCONV_EXE" decode slow.ras slow2.ras slow3.ras slow4.ras slow5.ras slow6.ras \
  --out-dir jobs --jobs 2 --threads 1 >/dev/null 2>run.err </dev/null &
interrupted "Ctrl-C, --jobs 2" INT $! jobs "rasconv: interrupted: jobs/slow.png not written
rasconv: interrupted: jobs/slow2.png not written"

# Ctrl-C with no output under way: info waiting on a FIFO whose writer
# never ends, before a file it must not reach.
mkfifo in.fifo
exec 4<>in.fifo
WINEDEBUG=-all wine "$RASCONV_EXE" info in.fifo slow.ras >info.out 2>run.err </dev/null &
pid=$!
sleep 1
kill -INT "$pid"
ended "$pid"
status=$?
exec 4>&-
[ "$status" -eq 130 ] && pass || fail "Ctrl-C in info: exit $status, expected 130 ($(cat run.err))"
[ "$(cat run.err)" = "rasconv: interrupted" ] && pass || fail "Ctrl-C in info: printed '$(cat run.err)'"
[ ! -s info.out ] && pass || fail "Ctrl-C in info: the file after it was read: $(cat info.out)"

# TERM and HUP through the launcher, sent to it alone.
for signal in TERM HUP; do
  mkdir "$signal"
  "$LAUNCHER" decode slow.ras "$signal/out.png" --threads 1 >/dev/null 2>run.err </dev/null &
  interrupted "$signal to the launcher" "$signal" $! "$signal" "rasconv: interrupted: $signal/out.png not written"
done
# TERM to the launcher's whole process group, as timeout sends it.
mkdir group
timeout -s TERM 600 "$LAUNCHER" decode slow.ras group/out.png --threads 1 >/dev/null 2>run.err </dev/null &
pid=$!
if started group 1; then
  kill -TERM "$pid"
  wait "$pid"
  sleep 1  # rasconv ends after timeout does
  left=$(ls -A group)
  [ -z "$left" ] && pass || fail "TERM to the process group: left behind in group/: $left"
  [ "$(cat run.err)" = "rasconv: interrupted: group/out.png not written" ] && pass ||
    fail "TERM to the process group: printed '$(cat run.err)'"
else
  wait "$pid"
  fail "TERM to the process group: the temporary file never showed"
fi

finish
