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

cd "$work"
LANG=ko_KR.UTF-8 LANGUAGE= LC_ALL= "$OLDPWD/build/bin/donation-tally" &
app=$!
cd "$OLDPWD"
form=$(xdotool search --sync --name '^Form1$' | head -1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$form")"
# Button1 sits at 3,3 in the window, 169 by 25.
xdotool mousemove $((X + 80)) $((Y + 15)) click 1
xdotool search --sync --name '^가지고오기$' >/dev/null
sleep 1.5
import -window root "$out/window-dialog-ko.png"

# The log is typed into the dialog's file name field, which has the focus; then the report.
xdotool type --delay 20 "$work/log.txt"
xdotool key Return
sleep 1.5
xdotool type --delay 20 "$work/report.csv"
xdotool key Return
sleep 1.5
import -window root "$out/window-overwrite-ko.png"
echo "wrote $out/window-dialog-ko.png and $out/window-overwrite-ko.png"
