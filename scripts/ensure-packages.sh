#!/usr/bin/env bash
# Installs the Debian packages of the lists named (run, test, windows, ...: scripts/packages-NAME.txt)
# that are not installed yet. Says what it installs, in one line, and shows apt's output.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ $# -gt 0 ]] || set -- run
missing=()
for list in "$@"; do
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$here/packages-$list.txt"
done
if [[ ${#missing[@]} -eq 0 ]]; then
  echo "==> Installing packages: none missing ($(printf 'scripts/packages-%s.txt ' "$@" | sed 's/ $//'))" >&2
  exit 0
fi

echo "==> Installing ${#missing[@]} Debian packages: ${missing[*]}" >&2
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
