#!/usr/bin/env bash
# Builds the static libraries the Windows build needs and Debian does not ship for mingw-w64:
# libpng, libjpeg, expat, Google Benchmark (from Debian's source packages, with Debian's patches)
# and GoogleTest (from /usr/src/googletest).
# Usage: windows-deps.sh <folder> <jobs>. Everything, sources included, stays inside <folder>;
# <folder>/prefix is the install prefix. A second run with the same script does nothing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${2:-4}
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
stamp=$deps/built-by.sha256

if [ -f "$stamp" ] && sha256sum --check --status "$stamp" 2>/dev/null; then
    exit 0
fi
rm -rf "$deps/src" "$deps/obj" "$prefix"
mkdir -p "$deps/src" "$deps/obj" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial"

# apt-get source with a private source list and private state, so /etc/apt stays untouched.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" \
    > "$deps/apt/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=$deps/apt/sources.list"
    -o Dir::Etc::SourceParts=/nonexistent
    -o "Dir::State::Lists=$deps/apt/lists"
    -o "Dir::Cache=$deps/apt/cache"
    -o Debug::NoLocking=1
)
apt-get -qq "${apt_options[@]}" update
(cd "$deps/src" && apt-get -qq "${apt_options[@]}" source --download-only libpng1.6 libjpeg-turbo expat benchmark >/dev/null)

unpack() { # <name> -> prints the folder of the source with Debian's patches applied
    dpkg-source --no-check -x "$(ls "$deps"/src/"$1"_*.dsc | head -n 1)" "$deps/src/$1" >/dev/null 2>&1
    echo "$deps/src/$1"
}

build() { # <name> <source folder> <cmake options...>
    local name=$1 source=$2; shift 2
    cmake -S "$source" -B "$deps/obj/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DNIVOLA_WINDOWS_DEPS="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW -Wno-dev "$@" >/dev/null
    cmake --build "$deps/obj/$name" -j "$jobs" >/dev/null
    cmake --install "$deps/obj/$name" >/dev/null
}

mingw_root=/usr/x86_64-w64-mingw32

build png "$(unpack libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$mingw_root/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw_root/include"

jpeg_source=$(unpack libjpeg-turbo)
build jpeg "$jpeg_source" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# JUCE's image code reads libjpeg's internal header and includes jpeglib.h after windows.h, whose
# RPC headers would otherwise leave libjpeg's own 'boolean' undeclared.
cp "$jpeg_source/jpegint.h" "$prefix/include/"
sed -i 's/^#ifndef __RPCNDR_H__/#if 1/' "$prefix/include/jconfig.h"

expat_source=$(unpack expat)/expat
# A security patch tests XML_DTD's value, which only the autotools build defines; CMake's
# configuration defines it without one.
sed -i 's/^\(#[[:space:]]*\)if XML_DTD == 1$/\1ifdef XML_DTD/' "$expat_source/lib/xmlparse.c"
build expat "$expat_source" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF

# Debian's packaging names the version, which upstream would read from Git tags.
benchmark_source=$(unpack benchmark)
benchmark_version=$(sed -n 's/^project *(benchmark VERSION \([0-9.]*\).*/\1/p' "$benchmark_source/CMakeLists.txt")
build benchmark "$benchmark_source" -DGIT_VERSION="$benchmark_version" -DHAVE_STD_REGEX=1 -DHAVE_STEADY_CLOCK=1 -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_INSTALL_DOCS=OFF -DBENCHMARK_ENABLE_LTO=OFF

build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

sha256sum "$0" "$toolchain" > "$stamp"
