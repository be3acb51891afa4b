#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build and the tests need that
# are not installed yet. Quick and silent when everything is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-sqlite
  qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-serialport-dev qt6-connectivity-dev
  qt6-multimedia-dev qt6-5compat-dev qt6-tools-dev qt6-l10n-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtqml-models qml6-module-qttest qml6-module-qtmultimedia
  qml6-module-qt5compat-graphicaleffects libqt6svg6
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  libgl-dev zlib1g-dev libsqlite3-dev libzip-dev unzip
  libboost1.81-dev libboost-system1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev libmbedtls-dev
  libzxing-dev libmosquitto-dev mosquitto
  libgtest-dev libgmock-dev openssl p7zip-full
  openjdk-17-jdk-headless
  clang libclang-rt-14-dev lld
  fonts-inter python3 python3-fonttools
  xvfb xdotool imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
# The JDK's set-up links its manual pages there; slim images lack the folder.
$SUDO mkdir -p /usr/share/man/man1
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
