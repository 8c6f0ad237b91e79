#!/usr/bin/env bash
# Cross-builds libxlsxwriter for 64-bit Windows, static, from Debian's source package of the version
# that Debian's libxlsxwriter-dev has, into FOLDER/install (FOLDER: build-windows/libxlsxwriter by
# default). The sources come through the mirror that the system's apt already uses, with an apt
# configuration of its own in FOLDER: the system's sources with "Types: deb-src", the same key.
# apt checks the release's signature and the files' checksums. Nothing of the system's apt set-up
# changes. Does nothing when FOLDER/install already holds the library, built as below.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
folder=$(realpath -m "${1:-build-windows/libxlsxwriter}")
version=$(dpkg-query -W -f='${source:Version}' libxlsxwriter-dev)

# The C runtime's own printf. MinGW-w64's headers otherwise give C code their own, which writes to a
# FILE one character at a time, each through the runtime's locked fputc: under Wine that took about
# 30% of the time of a workbook with its detail (the library writes every cell with fprintf).
# The library's formats (%s, %d, %u, %x, %.16G of whole numbers) come out the same from both.
c_flags="-D__USE_MINGW_ANSI_STDIO=0"
# What the installed library was built from and how; a library built otherwise is built again.
recipe="libxlsxwriter $version, CFLAGS $c_flags"
if [[ -f "$folder/install/lib/libxlsxwriter.a" && "$(cat "$folder/install/recipe.txt" 2>/dev/null)" == "$recipe" ]]; then
  exit 0
fi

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
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$c_flags" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DCMAKE_INSTALL_PREFIX="$folder/install" $(command -v ccache >/dev/null && echo -DCMAKE_C_COMPILER_LAUNCHER=ccache) >&2
cmake --build "$folder/build" >&2
cmake --install "$folder/build" >&2
echo "$recipe" >"$folder/install/recipe.txt"
