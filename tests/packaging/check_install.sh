#!/usr/bin/env bash
# Installs a built tree into a staging folder and checks what lands there: exactly the files a
# desktop install should have, the same under any prefix, each of them valid.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check_install.sh BUILD_DIR}" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() {
  echo "check_install: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$stage/prefix" >/dev/null
DESTDIR="$stage/destdir" cmake --install "$build" --prefix /usr >/dev/null

# A file outside this list (a header, the core library) or one missing from it is a fault.
expected="bin/donation-tally
bin/donation-tally-cli
share/applications/donation-tally.desktop
share/bash-completion/completions/donation-tally-cli
share/doc/donation-tally/LICENSE-libxlsxwriter.txt
share/doc/donation-tally/copyright
share/icons/hicolor/16x16/apps/donation-tally.png
share/icons/hicolor/256x256/apps/donation-tally.png
share/icons/hicolor/32x32/apps/donation-tally.png
share/icons/hicolor/48x48/apps/donation-tally.png
share/man/man1/donation-tally-cli.1.gz
share/man/man1/donation-tally.1.gz
share/metainfo/org.donationtally.donation_tally.metainfo.xml"
for root in "$stage/prefix" "$stage/destdir/usr"; do
  found=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  if [[ "$found" != "$expected" ]]; then
    fail "installed into $root:"$'\n'"$(diff <(echo "$expected") <(echo "$found") || true)"
  fi
done
if [[ -n "$(cd "$stage/destdir" && find . ! -path './usr*' ! -name .)" ]]; then
  fail "an install with DESTDIR wrote outside its prefix"
fi

root=$stage/prefix
cli=$root/bin/donation-tally-cli
version=$("$cli" --version)
[[ "$version" =~ ^donation-tally-cli\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version says '$version'"
version=${version#donation-tally-cli }

for size in 16 32 48 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/donation-tally.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size," \
    || fail "$icon is not a $size x $size PNG: $(file -b "$icon")"
done

desktop=$root/share/applications/donation-tally.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx 'Exec=donation-tally' "$desktop" || fail "the desktop entry does not start donation-tally as it is"
grep -q '^Name\[ko\]=' "$desktop" && grep -q '^Comment\[ko\]=' "$desktop" \
  || fail "the desktop entry has no Korean name or comment"

metainfo=$root/share/metainfo/org.donationtally.donation_tally.metainfo.xml
appstreamcli validate --no-net "$metainfo" >/dev/null || {
  appstreamcli validate --no-net "$metainfo" >&2 || true
  fail "appstreamcli rejects $metainfo"
}
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" \
  || fail "the AppStream metadata has no release entry for $version"
grep -q '<launchable type="desktop-id">donation-tally.desktop</launchable>' "$metainfo" \
  || fail "the AppStream metadata does not name the desktop entry"
grep -q '<screenshot type="default">' "$metainfo" || fail "the AppStream metadata has no screenshot"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the AppStream metadata states no licence"
copyright=$root/share/doc/donation-tally/copyright
grep -q '^License: MIT$' "$copyright" && grep -q "^Copyright: $(sed -n 's/^Copyright (c) //p' "$(dirname "$0")/../../LICENSE")\$" "$copyright" \
  || fail "the copyright file does not state the licence of LICENSE"

# The manual page and the completion both follow --help: each option it lists must be in them,
# and the completion must offer nothing that --help does not know.
options=$("$cli" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | LC_ALL=C sort -u)
page=$(zcat "$root/share/man/man1/donation-tally-cli.1.gz")
grep -q '^\.TH DONATION-TALLY-CLI "1"' <<<"$page" || fail "the manual page has no title line"
grep -qF "donation-tally $version" <<<"$page" || fail "the manual page does not name version $version"
for option in $options; do
  grep -qF -- "${option//-/\\-}" <<<"$page" || fail "the manual page does not mention $option"
done
completion=$root/share/bash-completion/completions/donation-tally-cli
offered=$(bash -c 'source "$1"; COMP_WORDS=(donation-tally-cli -); COMP_CWORD=1
  _donation_tally_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" | LC_ALL=C sort -u)
[[ "$offered" == "$options" ]] \
  || fail "the completion offers other options than --help lists:"$'\n'"$(diff <(echo "$options") <(echo "$offered") || true)"

if [[ $failures -gt 0 ]]; then
  echo "check_install: $failures checks failed" >&2
  exit 1
fi
echo "check_install: the staged install of $version is complete and valid"
