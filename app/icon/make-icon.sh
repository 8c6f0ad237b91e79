#!/usr/bin/env bash
# Draws the application icon (a ledger sheet with a tally of five and a coin) with ImageMagick
# and writes the sizes the window and the Windows resource use. Run it after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")"

/usr/bin/convert -size 256x256 xc:none \
  -fill '#2f6f73' -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill '#f7f3e8' -draw 'roundrectangle 40,36 187,219 12,12' \
  -stroke '#c9c2ad' -strokewidth 6 -draw 'line 64,76 164,76' -draw 'line 64,188 150,188' \
  -stroke '#2b2b2b' -strokewidth 12 -fill none \
  -draw 'line 72,100 72,164' -draw 'line 96,100 96,164' -draw 'line 120,100 120,164' -draw 'line 144,100 144,164' \
  -draw 'line 58,156 160,108' \
  -stroke '#a8761a' -strokewidth 8 -fill '#e8b23a' -draw 'circle 184,184 184,134' \
  -strokewidth 5 -fill none -draw 'circle 184,184 184,152' \
  -stroke '#7a5410' -strokewidth 9 -draw 'line 184,168 184,200' -draw 'line 168,184 200,184' \
  -strip donation-tally-256.png

for size in 16 32 48; do
  /usr/bin/convert donation-tally-256.png -resize ${size}x${size} -strip donation-tally-${size}.png
done
/usr/bin/convert donation-tally-16.png donation-tally-32.png donation-tally-48.png donation-tally-256.png donation-tally.ico
