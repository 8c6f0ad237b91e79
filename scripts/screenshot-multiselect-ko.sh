#!/usr/bin/env bash
# A screenshot of the open dialog with a week of daily logs chosen at once, for the README: the
# window under LANG=ko_KR.UTF-8 on a virtual display (Xvfb), its button clicked, seven logs named
# in the dialog's file name box so that the list shows them selected.
#
#     scripts/screenshot-multiselect-ko.sh [OUT_DIR]     # docs/ by default; needs build/bin/donation-tally
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath "${1:-docs}")
if [[ -z "${INSIDE_XVFB:-}" ]]; then
  exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 720x560x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "$app" 2>/dev/null || true; rm -rf "$work"' EXIT
names=()
for day in 01 02 03 04 05 06 07; do
  cp examples/sample-log.txt "$work/chat-2026-12-$day.txt"
  names+=("\"chat-2026-12-$day.txt\"")
done
echo "other" > "$work/notes.txt"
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
  echo "screenshot-multiselect-ko.sh: no window \"$1\" showed" >&2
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
# The dialog's file name field has the focus: several names, each in quotes, select them all.
xdotool type --delay 10 "${names[*]}"
sleep 1.5
import -window root "$out/window-multiselect-ko.png"
echo "wrote $out/window-multiselect-ko.png"
