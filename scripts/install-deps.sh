#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the screenshots need.
set -euo pipefail
packages=(
  cmake g++ make pkg-config ccache
  libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev
  libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
  juce-modules-source juce-tools
  libgtest-dev libgmock-dev googletest
  xvfb xauth x11-utils xsettingsd xdotool imagemagick fonts-dejavu-core
  openbox trayer python3
  binutils clang-format
  nlohmann-json3-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
