#!/usr/bin/env bash
# Builds the Windows programs and writes both forms of them to dist/: the installer
# donation-tally-VERSION-windows-x64-setup.exe (NSIS; per user, Korean or English) and the portable
# zip donation-tally-VERSION-windows-x64.zip. Each holds the window, the command line, README.txt,
# LICENSE.txt and LICENSE-libxlsxwriter.txt (the library that writes workbooks). Everything is
# linked statically, so neither holds a DLL. Prints both paths, the installer's first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
name="donation-tally-$version-windows-x64"
programs=(build-windows/bin/donation-tally.exe build-windows/bin/donation-tally-cli.exe)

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
asWindowsText() {
  printf '\xEF\xBB\xBF'
  sed 's/$/\r/' "$1"
}
asWindowsText packaging/windows/README.txt >"$stage/README.txt"
asWindowsText LICENSE >"$stage/LICENSE.txt"
asWindowsText packaging/LICENSE-libxlsxwriter.txt >"$stage/LICENSE-libxlsxwriter.txt"
mkdir -p dist
rm -f "dist/$name.zip"
(cd build-windows/zip && zip -q -r -X "../../dist/$name.zip" "$name")

# The installer takes the same files, and the icon for itself and its uninstaller.
cp app/icon/donation-tally.ico build-windows/zip/
rm -f "dist/$name-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$PWD/$stage" -DOUTFILE="$PWD/dist/$name-setup.exe" \
  -DICON="$PWD/build-windows/zip/donation-tally.ico" packaging/windows/installer.nsi >&2
echo "dist/$name-setup.exe"
echo "dist/$name.zip"
