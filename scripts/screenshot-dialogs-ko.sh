#!/usr/bin/env bash
# Screenshots of Qt's own dialogs speaking Korean: the window under LANG=ko_KR.UTF-8 on a virtual
# display (Xvfb), its button clicked, the open dialog shown; then a log chosen and an existing
# report named, so that the overwrite question shows.
#
#     scripts/screenshot-dialogs-ko.sh [OUT_DIR]     # docs/ by default; needs build/bin/donation-tally
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
if [[ -z "${INSIDE_XVFB:-}" ]]; then
  exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 720x560x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "$app" 2>/dev/null || true; rm -rf "$work"' EXIT
cp examples/sample-log.txt "$work/log.txt"
echo "an earlier report" > "$work/report.csv"
export XDG_RUNTIME_DIR="$work"
chmod 0700 "$work"

# Waits up to 20 s (or TRIES tenths of that) for a top-level window of that exact title; prints its id.
window() {
  local id
  for _ in $(seq "${TRIES:-100}"); do
    # Compared here: xdotool's own search does not match Hangul titles.
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
      if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$1" ]]; then echo "$id"; return; fi
    done
    sleep 0.2
  done
  echo "screenshot-dialogs-ko.sh: no window \"$1\" showed" >&2
  return 1
}

(cd "$work" && exec env LANG=ko_KR.UTF-8 LANGUAGE= LC_ALL= "$OLDPWD/build/bin/donation-tally") &
app=$!
form=$(window Form1) || exit 1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$form")"
# Button1 sits at 3,3 in the window, 169 by 25. A click before the window takes input is lost,
# so it is repeated until the dialog shows.
xdotool mousemove $((X + 80)) $((Y + 15))
for _ in $(seq 10); do
  sleep 0.5
  xdotool click 1
  if TRIES=10 window 가지고오기 >/dev/null 2>&1; then break; fi
done
window 가지고오기 >/dev/null || exit 1
sleep 1.5
import -window root "$out/window-dialog-ko.png"

# The dialog's file name field has the focus: the log, then an existing report's name.
xdotool type --delay 20 "$work/log.txt"
xdotool key Return
sleep 1.5
xdotool type --delay 20 "$work/report.csv"
xdotool key Return
sleep 1.5
import -window root "$out/window-overwrite-ko.png"
echo "wrote $out/window-dialog-ko.png and $out/window-overwrite-ko.png"
