#!/bin/sh
# Runs a command on a display of its own: starts Xvfb on a free display
# number (Xvfb picks it), waits until it is ready, runs the command with a
# fresh HOME and a time limit, and stops Xvfb again however the command ends.
#
# GNUstep programs of one user meet in a directory under TMPDIR (launched
# applications, the name of the notification daemon it starts on demand),
# so one frozen GNUstep program elsewhere could hold up these; the command
# gets a TMPDIR of its own, and whatever it left running there is ended.
set -eu

dir=$(mktemp -d "${TMPDIR:-/tmp}/tavi-xvfb.XXXXXX")
xvfb_pid=""
cleanup() {
  for environ in /proc/[0-9]*/environ; do
    if tr '\0' '\n' <"$environ" 2>/dev/null | grep -qx "TMPDIR=$dir/tmp"; then
      pid=${environ#/proc/}
      kill "${pid%/environ}" 2>/dev/null || true
    fi
  done
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb_pid=$!

tries=0
while [ ! -s "$dir/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "run_on_xvfb: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done

mkdir -m 700 "$dir/home" "$dir/tmp"
status=0
DISPLAY=":$(head -n 1 "$dir/display")" HOME="$dir/home" TMPDIR="$dir/tmp" timeout -k 5 240 "$@" || status=$?
exit "$status"
