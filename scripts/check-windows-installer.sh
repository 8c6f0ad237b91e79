#!/usr/bin/env bash
# Reads the installer's caption on a Korean and an English system, installs it silently (/S) under
# Wine, checks what it put where (the files, the Start-menu entry in Korean and its working folder,
# the entry of Apps & features and its size), starts the installed window and checks that a silent
# install over it and a silent uninstall both refuse with a non-zero exit code and change nothing,
# closes it and installs over the install, runs the installed command line on the sample log, then
# uninstalls silently and checks that nothing is left behind. Run with the environment
# scripts/test-windows.sh sets (WINEPREFIX, the Korean locale and the null graphics driver).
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
# Named in the system's language, Korean here.
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/기증 집계.lnk"
desktop="$home/Desktop/기증 집계.lnk"
[[ ! -e $folder ]] || fail "$folder is there before the install"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The installer's own window names the product as the Start menu does, in the system's language:
# its caption, read by a small program made here while the installer waits on its first page.
x86_64-w64-mingw32-gcc -o "$work/caption.exe" tests/packaging/dialog_caption_win32.c
caption() { # LOCALE: the installer's caption on a system of that locale
  local installer caption=""
  LC_ALL=$1 wine "$setup" >/dev/null 2>&1 &
  installer=$!
  for _ in $(seq 60); do
    caption=$(wine "$work/caption.exe" 2>/dev/null | tr -d '\r') && break
    sleep 0.5
  done
  wine taskkill /f /im "$(basename "$setup")" >/dev/null 2>&1 || true
  timeout 30 tail --pid="$installer" -f /dev/null || kill "$installer" 2>/dev/null || true
  echo "$caption"
}
korean=$(caption "$LC_ALL")
[[ $korean == *"기증 집계"* && $korean != *donation-tally* ]] || fail "the installer's caption is \"$korean\", not 기증 집계"
english=$(caption C.UTF-8)
[[ $english == *"Donation tally"* ]] || fail "the installer's caption on an English system is \"$english\""

wine "$setup" /S || fail "the silent install failed"
for file in donation-tally.exe donation-tally-cli.exe README.txt LICENSE.txt uninstall.exe; do
  [[ -f $folder/$file ]] || fail "the install has no $file"
done
[[ -f $shortcut ]] || fail "the install made no Start-menu entry"
[[ ! -e $desktop ]] || fail "a silent install made a desktop shortcut, which is optional"
# The open dialog starts in the shortcut's working folder: the user's documents, not the program's.
documents="$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')\Documents"
strings -el "$shortcut" | grep -qxF "$documents" \
  || fail "the Start-menu entry does not start in $documents: $(strings -el "$shortcut" | tr '\n' ' ')"
# Wine's reg writes to a pipe in the console's code page, 949 here.
entry=$(wine reg query "$key" 2>/dev/null | iconv -f CP949 -t UTF-8 | tr -d '\r') || fail "Apps & features has no entry"
for value in DisplayName DisplayVersion UninstallString QuietUninstallString InstallLocation EstimatedSize; do
  grep -q "^ *$value " <<<"$entry" || fail "the uninstall entry has no $value: $entry"
done
grep -q "^ *DisplayName  *REG_SZ  *기증 집계 " <<<"$entry" || fail "Apps & features does not name it in Korean: $entry"
# Apps & features shows EstimatedSize, in KiB: the files', within a KiB per file.
estimated=$(($(sed -n 's/^ *EstimatedSize  *REG_DWORD  *//p' <<<"$entry")))
actual=$(($(find "$folder" -type f -printf '%s+') 0))
((estimated * 1024 <= actual && actual < (estimated + 8) * 1024)) \
  || fail "EstimatedSize is $estimated KiB for $actual bytes of files"

# A window running from the install folder: a silent install over it and a silent uninstall both
# refuse, with a non-zero exit code, and change nothing. The window shows its running mark (a
# named mutex) once its WinMain has begun: a small program made here, which looks for the name the
# installer looks for, waits for it.
mark=$(sed -n 's/^!define RUNNING_MARK "\(.*\)"$/\1/p' packaging/windows/installer.nsi)
[[ -n $mark ]] || fail "installer.nsi defines no RUNNING_MARK"
printf '#include <windows.h>\nint main(void) { return OpenMutexW(SYNCHRONIZE, FALSE, L"%s") ? 0 : 1; }\n' \
  "${mark//\\/\\\\}" >"$work/mark.c"
x86_64-w64-mingw32-gcc -o "$work/mark.exe" "$work/mark.c"
wine "$folder/donation-tally.exe" >/dev/null 2>&1 &
window=$!
trap 'kill "$window" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 60); do
  wine "$work/mark.exe" && break
  sleep 0.5
done
wine "$work/mark.exe" || fail "the installed window shows no running mark $mark"
state() {
  (cd "$folder" && find . -type f -printf '%p %s %T@\n' | sort && md5sum ./*)
  wine reg query "$key" 2>/dev/null
}
before=$(state)
status=0
wine "$setup" /S || status=$?
((status != 0)) || fail "a silent install over the running window succeeded"
[[ $(state) == "$before" ]] || fail "a silent install over the running window changed the install"
# The quiet uninstall command of Apps & features, which runs the uninstaller in place so that its
# exit code is the uninstall's.
quiet="\"$(winepath -w "$folder")\\uninstall.exe\" /S _?=$(winepath -w "$folder")"
grep -qF "QuietUninstallString    REG_SZ    $quiet" <<<"$entry" || fail "QuietUninstallString is not $quiet: $entry"
status=0
wine "$folder/uninstall.exe" /S "_?=$(winepath -w "$folder")" || status=$?
((status != 0)) || fail "a silent uninstall with the window running succeeded"
[[ $(state) == "$before" ]] || fail "a silent uninstall with the window running changed the install"
# Closed, as from its close box; then installing over the install works, and so does the quiet
# uninstall, which hands over to the uninstaller's copy of itself in the temporary folder.
wine taskkill /im donation-tally.exe >/dev/null 2>&1
timeout 30 tail --pid="$window" -f /dev/null || fail "the window did not close"
wine "$setup" /S || fail "the silent install over the install failed once the window was closed"
# That copy goes on after the caller has its exit code, so its end is waited for.
uninstalled() {
  for _ in $(seq 60); do
    [[ -e $folder ]] || break
    sleep 0.5
  done
  [[ ! -e $folder ]] || fail "the $1 left $folder: $(ls -A "$folder")"
  [[ ! -e $shortcut ]] || fail "the $1 left the Start-menu entry"
  if wine reg query "$key" >/dev/null 2>&1; then
    fail "the $1 left the entry in Apps & features"
  fi
}
wine "$folder/uninstall.exe" /S "_?=$(winepath -w "$folder")" || fail "the quiet uninstall failed once the window was closed"
uninstalled "quiet uninstall"
wine "$setup" /S || fail "the silent install failed after an uninstall"

# The installed command line tallies as the built one does.
wine "$folder/donation-tally-cli.exe" --quiet "$(winepath -w "$PWD/examples/sample-log.txt")" \
  -o "$(winepath -w "$work/report.csv")" || fail "the installed command line failed"
[[ -s $work/report.csv ]] || fail "the installed command line wrote no report"

# As run from Explorer or the UninstallString: NSIS's own copy to the temporary folder.
wine "$folder/uninstall.exe" /S || fail "the silent uninstall failed"
uninstalled "silent uninstall"
echo "check-windows-installer.sh: $(basename "$setup") installs, refuses while the window runs, runs and uninstalls silently, leaving nothing"
