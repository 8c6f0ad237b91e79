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
source scripts/lib/qt-window-ko.sh
open_dialog_ko || exit 1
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
