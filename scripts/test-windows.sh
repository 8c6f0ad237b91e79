#!/usr/bin/env bash
# Cross-builds the core, the command line and their tests for 64-bit Windows into build-windows/,
# and runs the tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh

# A Wine prefix of its own, so that nothing of the user's Wine is used or changed. It is set up
# once, before the tests: a fresh prefix takes many seconds, more than listing a suite's tests
# may. The server is kept running meanwhile, or every test would start it anew.
#
# A Korean locale gives the ANSI code page 949, as on the Korean Windows the logs come from. It is
# made in the build folder rather than installed: without it Wine has no UTF-8 for the file names
# it passes to Linux, and a Hangul file name cannot be created.
export WINEPREFIX="$PWD/build-windows/wine-prefix"
export WINEDEBUG=-all
export LOCPATH="$PWD/build-windows/locale"
if [[ ! -d "$LOCPATH/ko_KR.UTF-8" ]]; then
  mkdir -p "$LOCPATH"
  localedef -i ko_KR -f UTF-8 "$LOCPATH/ko_KR.UTF-8"
fi
export LC_ALL=ko_KR.UTF-8
mkdir -p "$WINEPREFIX" # the server refuses a prefix folder that is not there yet
wineserver -k 2>/dev/null || true # one left over from an earlier run, which may not stay
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
scripts/wine-null-graphics.sh # the window's tests draw for no screen
ctest --test-dir build-windows --output-on-failure --timeout 600
scripts/check-windows-dpi.sh # the window laid out by the scaling rule at four resolutions
# The installer and the zip, and the installer installed, run and uninstalled silently.
setup=$(scripts/package-windows.sh | head -n 1)
scripts/check-windows-installer.sh "$setup"
scripts/check-windows-window.sh # the real window on a virtual display, clicked through once
