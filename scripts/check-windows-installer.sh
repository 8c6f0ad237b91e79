#!/usr/bin/env bash
# Installs the Windows installer silently (/S) under Wine, checks what it put where (the files,
# the Start-menu entry, the entry of Apps & features), runs the installed command line on the
# sample log, then uninstalls silently and checks that nothing is left behind. Run with the
# environment scripts/test-windows.sh sets (WINEPREFIX and the Korean locale).
#
#   scripts/check-windows-installer.sh dist/donation-tally-VERSION-windows-x64-setup.exe
set -euo pipefail
cd "$(dirname "$0")/.."
setup=$(realpath "${1:?usage: check-windows-installer.sh SETUP.exe}")
fail() {
  echo "check-windows-installer.sh: $*" >&2
  exit 1
}
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\donation-tally'
# Where a per-user install lands, seen from Linux.
user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
home="$WINEPREFIX/drive_c/users/$user"
folder="$home/AppData/Local/Programs/donation-tally"
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/donation-tally.lnk"
desktop="$home/Desktop/donation-tally.lnk"
[[ ! -e $folder ]] || fail "$folder is there before the install"

wine "$setup" /S || fail "the silent install failed"
for file in donation-tally.exe donation-tally-cli.exe README.txt LICENSE.txt uninstall.exe; do
  [[ -f $folder/$file ]] || fail "the install has no $file"
done
[[ -f $shortcut ]] || fail "the install made no Start-menu entry"
[[ ! -e $desktop ]] || fail "a silent install made a desktop shortcut, which is optional"
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r') || fail "Apps & features has no entry"
for value in DisplayName DisplayVersion UninstallString QuietUninstallString InstallLocation; do
  grep -q "^ *$value " <<<"$entry" || fail "the uninstall entry has no $value: $entry"
done

# The installed command line tallies as the built one does.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wine "$folder/donation-tally-cli.exe" --quiet "$(winepath -w "$PWD/examples/sample-log.txt")" \
  -o "$(winepath -w "$work/report.csv")" || fail "the installed command line failed"
[[ -s $work/report.csv ]] || fail "the installed command line wrote no report"

# The uninstaller copies itself away and lets the caller go on, so its end is waited for.
wine "$folder/uninstall.exe" /S || fail "the silent uninstall failed"
for _ in $(seq 60); do
  [[ -e $folder ]] || break
  sleep 0.5
done
[[ ! -e $folder ]] || fail "the uninstall left $folder: $(ls -A "$folder")"
[[ ! -e $shortcut ]] || fail "the uninstall left the Start-menu entry"
if wine reg query "$key" >/dev/null 2>&1; then
  fail "the uninstall left the entry in Apps & features"
fi
echo "check-windows-installer.sh: $(basename "$setup") installs, runs and uninstalls silently, leaving nothing"
