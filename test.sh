#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test and the install and package
# checks, then the core's and the command line's tests once more under the address and undefined
# behaviour sanitizers and again under the thread sanitizer, and for Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh run test packaging

# Options are given in full: a build folder once set up otherwise keeps its old choices.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDONATION_TALLY_BUILD_GUI=ON \
  -DDONATION_TALLY_BUILD_TESTS=ON -DDONATION_TALLY_BUILD_BENCHMARKS=ON -DDONATION_TALLY_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600

# What an install puts where, the Debian package, and (as root) installing and removing it.
tests/packaging/check_install.sh build
deb=$(scripts/package-deb.sh)
tests/packaging/check_deb.sh "$deb"

# AddressSanitizer and UndefinedBehaviorSanitizer: a finding aborts the test that meets it, so it
# fails the run. The window stays out: every byte of a log is handled in the core, which is in,
# and compiling the Qt code a second time would cost minutes of CI's two cores for little.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDONATION_TALLY_BUILD_GUI=OFF \
  -DDONATION_TALLY_BUILD_TESTS=ON -DDONATION_TALLY_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DDONATION_TALLY_WERROR=ON >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure --timeout 600

# ThreadSanitizer: the fast path's workers, its merger and the reads of a file's ranges run on
# several threads at once. The same tests and the same reasons to leave the window out; a race
# found fails the test that meets it.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDONATION_TALLY_BUILD_GUI=OFF \
  -DDONATION_TALLY_BUILD_TESTS=ON -DDONATION_TALLY_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DDONATION_TALLY_WERROR=ON >/dev/null
cmake --build build-tsan
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure --timeout 600

# The core and the command line cross-built for Windows, their tests run under Wine.
scripts/test-windows.sh
