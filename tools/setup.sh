#!/usr/bin/env bash
# Installs everything the project needs to build and test on Debian 12.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source libflac-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb
    liblilv-dev libasound2-dev libjack-jackd2-dev libexpat1-dev
    lv2-dev sordi
    clang-14 libclang-rt-14-dev
    dpkg-dev lintian fakeroot nsis zip unzip   # the release artefacts and their checks
    xdotool imagemagick                        # the installer's pages drawn as pictures
)
command -v npm >/dev/null || packages+=(npm)  # a Node.js from elsewhere brings its own npm

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

bash "$(dirname "${BASH_SOURCE[0]}")/../editor/fonts/install-fonts.sh"
