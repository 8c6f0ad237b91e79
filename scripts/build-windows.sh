#!/usr/bin/env bash
# Cross-builds for 64-bit Windows into build-windows/: the core, the command line and their tests,
# and first libxlsxwriter, which the core links.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh run test windows
# libxlsxwriter, static, from Debian's sources (the workbook report).
scripts/build-libxlsxwriter-windows.sh build-windows/libxlsxwriter

# Options are given in full: a build folder once set up otherwise keeps its old choices.
cmake -S . -B build-windows -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DDONATION_TALLY_BUILD_GUI=OFF -DDONATION_TALLY_BUILD_TESTS=ON \
  -DDONATION_TALLY_BUILD_BENCHMARKS=OFF -DDONATION_TALLY_WERROR=ON >/dev/null
cmake --build build-windows >&2
