#!/usr/bin/env bash
# Builds the Debian package of the window and the command line: dist/donation-tally_VERSION_ARCH.deb.
# dpkg-shlibdeps works out its dependencies from the libraries the programs link to. Prints the
# package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh run packaging

# The build folder is the usual one; only what the package needs is set here, so the tests and
# benchmarks it was set up with stay.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDONATION_TALLY_BUILD_GUI=ON \
  -DDONATION_TALLY_REQUIRE_MAN_PAGE=ON >/dev/null
cmake --build build >&2
rm -rf build/deb
cpack --config build/CPackConfig.cmake -G DEB >&2

debs=(build/deb/*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "package-deb.sh: expected one package in build/deb, found: ${debs[*]}" >&2
  exit 1
fi
mkdir -p dist
mv -f "${debs[0]}" dist/
echo "dist/$(basename "${debs[0]}")"
