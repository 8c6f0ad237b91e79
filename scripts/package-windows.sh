#!/usr/bin/env bash
# Builds the Windows programs and writes dist/donation-tally-VERSION-windows-x64.zip: the command
# line (and the window, when the build has it) with a short text on how to use them. Everything is
# linked statically, so the zip holds no DLL. Prints the zip's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
name="donation-tally-$version-windows-x64"
programs=(build-windows/bin/donation-tally-cli.exe)
[[ -f build-windows/bin/donation-tally.exe ]] && programs+=(build-windows/bin/donation-tally.exe)

# A program that needs a DLL of the compiler's would not start on a machine without it: only the
# system's own may be imported.
for program in "${programs[@]}"; do
  others=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' \
    | grep -viE '^(kernel32|user32|gdi32|comdlg32|comctl32|shell32|ole32|oleaut32|advapi32|msvcrt|ucrtbase|uxtheme|dwmapi|shlwapi|version|ws2_32|imm32|riched20|msftedit|api-ms-win-.*)\.dll$' || true)
  if [[ -n "$others" ]]; then
    echo "package-windows.sh: $program needs DLLs that Windows does not have: $others" >&2
    exit 1
  fi
done

stage="build-windows/zip/$name"
rm -rf build-windows/zip
mkdir -p "$stage"
cp "${programs[@]}" "$stage/"
# Notepad and every other Windows editor read a UTF-8 text with its mark and CR LF line ends.
{
  printf '\xEF\xBB\xBF'
  sed 's/$/\r/' packaging/windows/README.txt
} >"$stage/README.txt"
mkdir -p dist
rm -f "dist/$name.zip"
(cd build-windows/zip && zip -q -r -X "../../dist/$name.zip" "$name")
echo "dist/$name.zip"
