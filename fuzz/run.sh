#!/bin/sh
# Runs every fuzz target of a build (or only the ones named) for a number of
# seconds each:
#   fuzz/run.sh BUILD_DIR SECONDS [NAME...]
# Each target starts from its seeds in fuzz/corpus/<name> and keeps what it
# finds in BUILD_DIR/corpus/<name>; a crashing input is left in
# BUILD_DIR/artifacts/. Prints how many inputs each target ran.
set -eu
build=$1
seconds=$2
shift 2
src=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
# Scratch files of the targets go to memory when there is some.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then TMPDIR=/dev/shm; export TMPDIR; fi
failed=""
for seeds in "$src"/corpus/*/; do
  name=$(basename "$seeds")
  if [ $# -gt 0 ]; then
    case " $* " in *" $name "*) ;; *) continue ;; esac
  fi
  bin="$build/bin/fuzz_$name"
  corpus="$build/corpus/$name"
  log="$build/logs/$name.log"
  mkdir -p "$corpus"
  dict=""
  if [ -f "$src/$name.dict" ]; then dict="-dict=$src/$name.dict"; fi
  # shellcheck disable=SC2086
  if "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/$name-" $dict "$corpus" "$seeds" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed="$failed $name"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz_$name: ${runs:-?} inputs in ${seconds}s, $status (log: $log)"
done
if [ -n "$failed" ]; then
  echo "fuzz targets that failed:$failed (inputs in $build/artifacts/)" >&2
  exit 1
fi
