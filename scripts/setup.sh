#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the screenshots need (ardour: a real
# DAW that loads the built plug-in in the tests), the Windows cross build and Wine included.
# Idempotent: when everything is present it installs nothing and prints nothing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    libasound2-dev libxinerama-dev libxrandr-dev libxcursor-dev libx11-dev libxext-dev libxtst-dev
    libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
    libflac-dev libvorbis-dev libogg-dev
    libexpat1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    fonts-dejavu-core fonts-droid-fallback fonts-nanum fonts-symbola fontconfig-config
    xvfb xauth imagemagick xdotool x11-apps
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
    wine wine64
    ardour
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
