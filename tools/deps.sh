#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs to build, test and run.
# Both README commands call it; it does nothing when everything is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  lld  # links the sanitizer build's test programs
  libgtest-dev googletest
  zlib1g-dev  # the archive tests' DEFLATE oracle; the program never links it
  cc65
  libsdl2-dev
  libx11-dev  # the launcher writes its window title's X11 properties itself
  libimgui-dev libstb-dev
  libfreetype-dev libharfbuzz-dev fonts-noto-color-emoji  # the launcher's colour emoji renderer, its shaping and its font
  fonts-lato fonts-vlgothic fonts-dejavu-core  # the launcher's Latin, Japanese and symbol fonts
  libgl-dev libgl1-mesa-dri libglx-mesa0
  xvfb xauth x11-apps x11-utils  # x11-utils: xprop, which reads the launcher window's title in its test
  xfonts-base  # a desktop's core X fonts: under Xvfb a message box opens as it would there, so a test that waits on one fails
  libxtst-dev  # the controls' end-to-end test presses keys in the game window
  python3
  clang-14  # the test build checks that every source compiles with the fuzz preset's compiler too
  valgrind  # bench/run_core_cost.sh counts the run core's host instructions
  curl unzip  # the game rebuild host: toolchain download and unpacking
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
