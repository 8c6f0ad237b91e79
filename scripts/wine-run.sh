#!/usr/bin/env bash
# Runs a Windows program under Wine: ctest, test discovery and the build's own steps start the
# .exe files through this.
#
# Now and then Wine fails to start a program at all: wine exits within milliseconds, having printed
# nothing, and the program never ran. Such a start is tried again, at most twice. A program that ran
# always prints something (every test program prints its filter first), so a run that printed
# anything keeps its result, failed or not.
set -uo pipefail
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  cat "$out"
  cat "$err" >&2
  if [[ $status -eq 0 || -s $out || -s $err ]]; then
    exit "$status"
  fi
  echo "wine-run.sh: wine exited with $status and printed nothing (start $attempt of 3)" >&2
done
exit "$status"
