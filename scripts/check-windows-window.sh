#!/usr/bin/env bash
# Starts the Windows window, build-windows/bin/donation-tally.exe, under Wine on a virtual X display
# with a Korean locale, checks that its top-level window "Form1" appears, clicks its button, picks
# examples/sample-log.txt in the open dialog "가지고오기" and a report in the save dialog, as a user
# would, and checks that the report has the command line's bytes. It saves a picture of the window
# with the echo lines, and closes it, expecting the exit status 0.
#
#   scripts/check-windows-window.sh [PICTURE [PIXELS-PER-INCH]]
#     (default: build-windows/window-windows.png, at 96 pixels per inch)
set -euo pipefail
cd "$(dirname "$0")/.."
picture=${1:-build-windows/window-windows.png}
resolution=${2:-96}
exe=build-windows/bin/donation-tally.exe
[[ -f $exe ]] || { echo "check-windows-window.sh: $exe is not built" >&2; exit 1; }

# A prefix of its own: the one of the tests draws for no screen. LC_ALL is given to Wine alone,
# as the locale need not be installed here; it gives code page 949 and Korean font fallbacks.
export WINEPREFIX="$PWD/build-windows/wine-prefix-window"
export WINEDEBUG=-all
mkdir -p "$(dirname "$picture")"

# Everything below runs with DISPLAY set to a fresh Xvfb server, which ends with it.
xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$exe" "$picture" "$resolution" <<'SCRIPT'
set -euo pipefail
exe=$1 picture=$2 resolution=$3
work=$(mktemp -d)
wineserver -k 2>/dev/null || true
LC_ALL=ko_KR.UTF-8 wineboot -i >/dev/null 2>&1
# No window manager runs here, so Wine draws the frames and title bars itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$resolution" /f >/dev/null 2>&1
LC_ALL=ko_KR.UTF-8 wine "$exe" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
  echo "check-windows-window.sh: $*" >&2
  exit 1
}
# The id of the visible window titled $1, once there is one (within 60 seconds). Titles are
# compared here, as xdotool's own search does not match titles in Hangul.
window_titled() {
  local id
  for _ in $(seq 120); do
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
      if [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.5
  done
  return 1
}

window=$(window_titled Form1) || fail 'no window "Form1" appeared'

sleep 2 # until the window has painted and takes clicks
# The button lies at 3,3 in the panel, below the title bar: its middle is about 90 right and 20
# down from the client area's corner (at 96 pixels per inch; more at more), which is the frame's
# width in and the title bar's height down.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 4 + 90 * resolution / 96)) $((Y + 23 * resolution / 96 + 20 * resolution / 96)) click 1
window_titled 가지고오기 >/dev/null || fail 'no open dialog "가지고오기" came'
sleep 1
# The name box has the focus: a path of Wine's drive Z: and Enter.
xdotool type --delay 20 "$(winepath -w "$PWD/examples/sample-log.txt")"
xdotool key Return
sleep 2
xdotool type --delay 20 "$(winepath -w "$work/report.csv")"
xdotool key Return
for _ in $(seq 30); do [[ -s $work/report.csv ]] && break; sleep 1; done
[[ -s $work/report.csv ]] || fail "no report was saved"

LC_ALL=ko_KR.UTF-8 wine build-windows/bin/donation-tally-cli.exe "$(winepath -w "$PWD/examples/sample-log.txt")" \
  -o "$(winepath -w "$work/cli.csv")" >/dev/null
cmp "$work/report.csv" "$work/cli.csv" || fail "the window's report differs from the command line's"

sleep 1 # the view paints its echo lines
import -window "$window" "$picture"
echo "check-windows-window.sh: window \"Form1\" shown, report as the command line's; picture in $picture"

# Closed as from the taskbar or the close box: the window gets WM_CLOSE and the process ends by itself.
wine taskkill /im donation-tally.exe >/dev/null 2>&1
status=0
timeout 30 tail --pid="$pid" -f /dev/null || status=$?
wait "$pid" || status=$?
[[ $status -eq 0 ]] || fail "the window did not end with status 0 when closed (status $status)"
SCRIPT
