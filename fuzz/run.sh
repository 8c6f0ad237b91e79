#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each in turn for SECONDS (default 60).
# New inputs go to fuzz/corpus-work/<harness>/ (not committed); crashes to fuzz/corpus-work/<harness>-crash-*.
# Copy an input worth keeping into fuzz/corpus/<harness>/ and a crash into a test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDONATION_TALLY_BUILD_FUZZERS=ON -DDONATION_TALLY_BUILD_GUI=OFF -DDONATION_TALLY_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz

for harness in fuzz_log_reader fuzz_donation_line fuzz_tally_run; do
  dict=fuzz/log.dict
  [[ $harness == fuzz_donation_line ]] && dict=fuzz/utf16.dict
  mkdir -p "fuzz/corpus-work/$harness"
  echo "== $harness for ${seconds}s"
  # -timeout makes a slow input a finding: no log line should take a second.
  "build-fuzz/bin/$harness" "fuzz/corpus-work/$harness" "fuzz/corpus/$harness" -dict="$dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="fuzz/corpus-work/$harness-"
done
