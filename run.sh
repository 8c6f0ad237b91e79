#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh run

# The window is what this starts, even in a build folder once set up without it.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDONATION_TALLY_BUILD_GUI=ON >/dev/null
cmake --build build
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run.sh: no display to show the window on. Set DISPLAY, or try it headless: xvfb-run -a build/bin/donation-tally" >&2
  exit 1
fi
exec build/bin/donation-tally
