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
source scripts/lib/qt-window-ko.sh
open_dialog_ko || exit 1
# The dialog's file name field has the focus: several names, each in quotes, select them all.
xdotool type --delay 10 "${names[*]}"
sleep 1.5
import -window root "$out/window-multiselect-ko.png"
echo "wrote $out/window-multiselect-ko.png"
