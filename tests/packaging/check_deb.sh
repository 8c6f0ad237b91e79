#!/usr/bin/env bash
# Checks the Debian package: its control fields, with the dependencies dpkg-shlibdeps worked out,
# and its files. As root it then installs the package with apt-get, runs both programs from it
# and removes it again, with whatever apt pulled in for it, leaving the system as it found it.
# Usage: check_deb.sh DEB
set -euo pipefail
deb=$(realpath "${1:?usage: check_deb.sh DEB}")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
failures=0
fail() {
  echo "check_deb: $*" >&2
  failures=$((failures + 1))
}
installed=no
unpacked=$(mktemp -d)
# Whatever way the script ends, a package it installed goes again.
cleanUp() {
  if [[ $installed == yes ]]; then
    installed=no
    removePackage
  fi
  rm -rf "$unpacked"
}
trap cleanUp EXIT
finish() {
  cleanUp
  if [[ $failures -gt 0 ]]; then
    echo "check_deb: $failures checks failed" >&2
    exit 1
  fi
  echo "check_deb: $*"
  exit 0
}

field() { dpkg-deb --field "$deb" "$1"; }
dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb cannot read $deb"
[[ "$(field Package)" == donation-tally ]] || fail "package name is '$(field Package)'"
version=$(field Version)
arch=$(field Architecture)
[[ "$(basename "$deb")" == "donation-tally_${version}_${arch}.deb" ]] || fail "$deb is not named after its version and architecture"
# Versioned library dependencies are what dpkg-shlibdeps writes; none of these is typed anywhere.
depends=$(field Depends)
for library in 'libc6' 'libstdc\+\+6' 'libicu[0-9]+' 'libqt6core6' 'libqt6widgets6'; do
  grep -qE "(^|, )$library \(>= " <<<"$depends" || fail "Depends has no versioned $library: $depends"
done
# Loaded only when a workbook is written, so named by hand.
grep -qE "(^|, )libxlsxwriter[0-9]+(,|$)" <<<"$depends" || fail "Depends has no libxlsxwriter: $depends"

# The package holds what a staged install holds, owned by root, the programs stripped.
contents=$(dpkg-deb --contents "$deb")
if grep -v ' root/root ' <<<"$contents" | grep -q .; then
  fail "files not owned by root:"$'\n'"$(grep -v ' root/root ' <<<"$contents")"
fi
grep -qE '^(\./)?usr/include|\.a$|\.h$' <<<"$(awk '{print $6}' <<<"$contents")" && fail "the package holds headers or libraries"
dpkg-deb --extract "$deb" "$unpacked"
for program in donation-tally donation-tally-cli; do
  [[ -x "$unpacked/usr/bin/$program" ]] || fail "the package has no /usr/bin/$program"
  file -b "$unpacked/usr/bin/$program" | grep -q ', stripped' || fail "/usr/bin/$program is not stripped"
done
grep -q '^License: MIT$' "$unpacked/usr/share/doc/donation-tally/copyright" 2>/dev/null \
  || fail "the package has no copyright file stating its licence"

# Installing for real touches the system, so it is done only as root, one run at a time, and only
# when the package is not installed already (someone's own install is left alone).
if [[ $(id -u) -ne 0 ]]; then
  finish "$(basename "$deb") is well formed (installing it needs root: skipped)"
fi
lock=/run/lock/donation-tally-check-deb.lock
[[ -d /run/lock ]] || lock=/tmp/donation-tally-check-deb.lock
exec 9>"$lock"
flock -w 900 9 || { fail "another check has held $lock for 15 minutes"; finish; }
if dpkg-query -W -f='${Status}' donation-tally 2>/dev/null | grep -q ' installed$'; then
  finish "$(basename "$deb") is well formed (donation-tally is installed already, so it was not installed again)"
fi

export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -q -y --no-install-recommends -o DPkg::Lock::Timeout=600)
# What apt would install besides the package, so that exactly that is removed afterwards.
mapfile -t pulled < <("${apt[@]}" --simulate install "$deb" | awk '$1 == "Inst" && $2 != "donation-tally" {print $2}')
removePackage() {
  "${apt[@]}" purge donation-tally "${pulled[@]}" >/dev/null || fail "apt-get purge failed"
  for package in donation-tally "${pulled[@]}"; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv 'not-installed$'; then
      fail "$package is still on the system: $(dpkg-query -W -f='${Status}' "$package")"
    fi
  done
  [[ ! -e /usr/bin/donation-tally && ! -e /usr/bin/donation-tally-cli ]] || fail "the programs are still in /usr/bin"
}
installed=yes
if ! "${apt[@]}" install "$deb" >"$unpacked/apt.log" 2>&1; then
  cat "$unpacked/apt.log" >&2
  fail "apt-get install $deb failed"
  finish
fi

said=$(PATH=/usr/bin donation-tally-cli --version) || true
[[ "$said" == "donation-tally-cli $version" ]] || fail "installed donation-tally-cli --version says '$said'"
if PATH=/usr/bin donation-tally-cli "$repo/examples/sample-log.txt" -o "$unpacked/report.csv" --quiet; then
  [[ -s "$unpacked/report.csv" ]] || fail "the installed command line wrote an empty report"
else
  fail "the installed command line cannot tally examples/sample-log.txt"
fi
PATH=/usr/bin donation-tally-cli "$repo/examples/sample-log.txt" -o "$unpacked/report.xlsx" --quiet \
  || fail "the installed command line cannot write a workbook"

# The window must come up on a real X server with the package's own dependencies: its title is
# the one the product gives its main window.
window=$(env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY xvfb-run -a bash -c '
  /usr/bin/donation-tally & pid=$!
  timeout 60 xdotool search --sync --onlyvisible --name "^Form1\$" | head -n 1
  kill "$pid"; wait "$pid"' 2>"$unpacked/window.log") || true
if [[ ! "$window" =~ ^[0-9]+$ ]]; then
  fail "the installed window did not show up under xvfb-run: $window $(cat "$unpacked/window.log")"
fi

extra=""
if [[ ${#pulled[@]} -gt 0 ]]; then
  extra=" (with ${pulled[*]}, removed again)"
fi
finish "$(basename "$deb") installs$extra, runs and is removed again"
