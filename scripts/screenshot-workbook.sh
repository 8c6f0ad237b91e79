#!/usr/bin/env bash
# A screenshot of a week's workbook report opened in LibreOffice Calc, for the README: three days
# of generated chat logs tallied by the command line into week.xlsx, which Calc shows on a virtual
# display (Xvfb) under LANG=ko_KR.UTF-8.
#
#     scripts/screenshot-workbook.sh [OUT_DIR]     # docs/ by default; needs build/bin/donation-tally-cli
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath "${1:-docs}")
if [[ -z "${INSIDE_XVFB:-}" ]]; then
  # The tests' LibreOffice has no window (libreoffice-calc-nogui): Calc with its window instead.
  scripts/ensure-packages.sh screenshots
  exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 2000x960x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "$office" 2>/dev/null || true; rm -rf "$work"' EXIT
for day in 14 15 16; do
  /usr/bin/python3 bench/generate_log.py "$work/chat-2026-12-$day.txt" --encoding cp949 --size-mb 0.1 --style chat
done
build/bin/donation-tally-cli "$work"/chat-2026-12-1?.txt -q -o "$work/week.xlsx"
# A profile of its own, so that nothing of the user's is used, and no first-start dialog.
LANG=ko_KR.UTF-8 soffice -env:UserInstallation="file://$work/profile" --norestore --nologo --calc "$work/week.xlsx" \
  >/dev/null 2>&1 &
office=$!
xdotool search --sync --onlyvisible --name 'week.xlsx' >/dev/null
window=$(xdotool search --onlyvisible --name 'week.xlsx' | head -1)
xdotool windowmove "$window" 0 0 windowsize "$window" 2000 960
sleep 4
# The sidebar away (Ctrl+F5), for the chart beside the table.
xdotool windowfocus "$window" key --window "$window" ctrl+F5
sleep 2
import -window root "$out/workbook-libreoffice.png"
echo "wrote $out/workbook-libreoffice.png"
