#!/usr/bin/env bash
# Takes a picture of the Windows installer's first page under Wine, with a Korean locale, on a
# virtual display, for the README: docs/installer-windows-ko.png by default.
#
#   scripts/screenshot-windows-installer.sh [SETUP.exe [PICTURE]]
set -euo pipefail
cd "$(dirname "$0")/.."
setup=$(realpath "${1:-$(ls dist/donation-tally-*-windows-x64-setup.exe | tail -n 1)}")
picture=$(realpath -m "${2:-docs/installer-windows-ko.png}")
export WINEPREFIX="$PWD/build-windows/wine-prefix-window"
export WINEDEBUG=-all
xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$setup" "$picture" <<'SCRIPT'
set -euo pipefail
setup=$1 picture=$2
wineserver -k 2>/dev/null || true
LC_ALL=ko_KR.UTF-8 wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
LC_ALL=ko_KR.UTF-8 wine "$setup" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
for _ in $(seq 60); do
  window=$(xdotool search --onlyvisible --name '기증 집계' 2>/dev/null | head -n 1) && [[ -n $window ]] && break
  sleep 0.5
done
[[ -n ${window:-} ]] || { echo "screenshot-windows-installer.sh: the installer did not show" >&2; exit 1; }
sleep 2 # until the page has painted
import -window "$window" "$picture"
echo "screenshot-windows-installer.sh: picture in $picture"
SCRIPT
