#!/usr/bin/env bash
# Gives the Wine prefix in WINEPREFIX the null graphics driver: windows are made and get their
# messages as on a screen, but nothing is shown. The window's tests then need no display, and never
# flash up on the developer's. The desktop takes its driver when it starts, so the Wine server,
# kept running for the tests, is started anew, and Wine's own background programs with it, here:
# started by a test they would hold its output open, and ctest would wait for them.
set -euo pipefail
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
wineboot >/dev/null 2>&1
