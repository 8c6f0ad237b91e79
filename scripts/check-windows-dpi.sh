#!/usr/bin/env bash
# Starts the Windows window at 96, 120, 144 and 192 pixels per inch under Wine and checks its
# fonts, places and size against the scaling rule (the window test StartsFittedToTheScreensResolution),
# printing what it measured at each. Run with the environment scripts/test-windows.sh sets; the
# prefix's resolution is put back to 96 afterwards.
set -euo pipefail
cd "$(dirname "$0")/../build-windows/bin"
setResolution() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
trap 'setResolution 96' EXIT
for resolution in 96 120 144 192; do
  setResolution "$resolution"
  output=$(wine win32_window_tests.exe --gtest_filter='WindowTest.StartsFittedToTheScreensResolution' 2>&1) || {
    echo "$output" >&2
    echo "check-windows-dpi.sh: the window is not laid out by the rule at $resolution dpi" >&2
    exit 1
  }
  grep -q "^resolution $resolution dpi:" <<<"$output" || {
    echo "check-windows-dpi.sh: Wine did not take $resolution dpi: $output" >&2
    exit 1
  }
  echo "check-windows-dpi.sh: $(grep '^resolution ' <<<"$output")"
done
