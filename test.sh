#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh

# Options are given in full: a build folder once set up otherwise keeps its old choices.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDONATION_TALLY_BUILD_GUI=ON \
  -DDONATION_TALLY_BUILD_TESTS=ON -DDONATION_TALLY_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600
