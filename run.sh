#!/usr/bin/env bash
# Starts the window: checks for a display, installs what is missing, builds the window alone and
# starts it, saying each step on a line of its own.
set -euo pipefail
cd "$(dirname "$0")"

# First, so that a machine without a display hears it at once, not after the build.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run.sh: no display to show the window on. Set DISPLAY, or start it headless: xvfb-run -a ./run.sh" \
    "(xvfb-run is in Debian's xvfb package)" >&2
  exit 1
fi

scripts/ensure-packages.sh run

# A build folder set up before keeps its choices (./test.sh's tests, say); a new one gets the window
# without the tests, whose packages running does not install.
echo "==> Configuring (build/)" >&2
if [[ -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DDONATION_TALLY_BUILD_GUI=ON >/dev/null
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDONATION_TALLY_BUILD_GUI=ON \
    -DDONATION_TALLY_BUILD_TESTS=OFF -DDONATION_TALLY_BUILD_BENCHMARKS=OFF >/dev/null
fi

echo "==> Building the window (build/bin/donation-tally)" >&2
cmake --build build --target donation-tally

# Qt wants a private runtime folder and warns at every start without one: give it one of the
# user's own (mode 0700) when the session has none. One that is not private is left alone, so
# Qt's warning about it still shows.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  runtime="${TMPDIR:-/tmp}/donation-tally-runtime-$(id -u)"
  mkdir -p -m 0700 "$runtime"
  if [[ "$(stat -c '%u %a' "$runtime")" == "$(id -u) 700" ]]; then
    export XDG_RUNTIME_DIR="$runtime"
  fi
fi

echo "==> Starting build/bin/donation-tally" >&2
exec build/bin/donation-tally
