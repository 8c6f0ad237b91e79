#!/usr/bin/env bash
# Cross-builds libxlsxwriter for 64-bit Windows, static, from Debian's source package of the version
# that Debian's libxlsxwriter-dev has, into FOLDER/install (FOLDER: build-windows/libxlsxwriter by
# default). The sources come through the mirror that the system's apt already uses, with an apt
# configuration of its own in FOLDER: the system's sources with "Types: deb-src", the same key.
# apt checks the release's signature and the files' checksums. Nothing of the system's apt set-up
# changes. Does nothing when FOLDER/install already holds the library.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
folder=$(realpath -m "${1:-build-windows/libxlsxwriter}")
[[ -f "$folder/install/lib/libxlsxwriter.a" ]] && exit 0

version=$(dpkg-query -W -f='${source:Version}' libxlsxwriter-dev)
apt_folder="$folder/apt"
mkdir -p "$apt_folder/sources" "$apt_folder/lists/partial" "$folder/source"
# Every stanza of the system's sources, for sources rather than binaries.
sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_folder/sources/debian.sources"
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_folder/sources"
  -o "Dir::State::Lists=$apt_folder/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update -q >&2
(cd "$folder/source" && apt-get "${apt_options[@]}" source --download-only "libxlsxwriter=$version" >&2)
rm -rf "$folder/source/tree"
dpkg-source -x "$folder/source/"libxlsxwriter_*.dsc "$folder/source/tree" >&2

# zlib as a static library for Windows: without it named, CMake would take the DLL's import library.
cmake -S "$folder/source/tree" -B "$folder/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DCMAKE_INSTALL_PREFIX="$folder/install" $(command -v ccache >/dev/null && echo -DCMAKE_C_COMPILER_LAUNCHER=ccache) >&2
cmake --build "$folder/build" >&2
cmake --install "$folder/build" >&2
