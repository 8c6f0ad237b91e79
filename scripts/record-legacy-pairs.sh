#!/usr/bin/env bash
# Records how the Windows build decodes every pair of bytes of the double-byte code pages (949,
# 932, 936, 950) into tests/data/legacy_pairs.txt, which the tests hold the other decoders to. The
# tests need no Wine for it; run this again only when Wine's (or the toolchain's) decoding is to be
# taken anew:
#
#     scripts/record-legacy-pairs.sh
#
# "scripts/record-legacy-pairs.sh 949 81" prints the row of first byte 0x81 in full instead, to see
# which pairs a failing test is about.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh run test windows

# Wine as scripts/test-windows.sh sets it up: a prefix of its own and a Korean locale.
export WINEPREFIX="$PWD/build-windows/wine-prefix"
export WINEDEBUG=-all
export LOCPATH="$PWD/build-windows/locale"
if [[ ! -d "$LOCPATH/ko_KR.UTF-8" ]]; then
  mkdir -p "$LOCPATH"
  localedef -i ko_KR -f UTF-8 "$LOCPATH/ko_KR.UTF-8"
fi
export LC_ALL=ko_KR.UTF-8
mkdir -p "$WINEPREFIX"

# A program of its own, built in a moment: MultiByteToWideChar as the Windows build calls it.
recorder="$PWD/build-windows/record-legacy-pairs.exe"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -Itests tests/record_legacy_pairs_win32.cpp -o "$recorder"
if [[ $# -gt 0 ]]; then
  wine "$recorder" "$@" | tr -d '\r'
else
  wine "$recorder" | tr -d '\r' > tests/data/legacy_pairs.txt
  echo "tests/data/legacy_pairs.txt: $(wc -l < tests/data/legacy_pairs.txt) lines"
fi
