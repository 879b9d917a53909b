#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: a no-op (well under a second) when everything is present.
set -euo pipefail

PKGS=(
    cmake g++ pkg-config ninja-build ccache
    qtbase5-dev qtbase5-dev-tools libqt5websockets5-dev libqt5sql5-psql libqt5sql5-sqlite
    libqt5opengl5-dev libqt5x11extras5-dev libxcb1-dev
    pybind11-dev python3-dev libshiboken2-dev libpyside2-dev
    python3-pyside2.qtcore python3-pyside2.qtgui
    python3-pyside2.qtwidgets
    libopenimageio-dev openimageio-tools libopencolorio-dev opencolorio-tools
    libasyncfuture-dev
    libpcre2-dev zlib1g-dev
    postgresql sqlite3
    xvfb xauth xdotool libgl1-mesa-dri mesa-utils fonts-dejavu-core
)

installed=$(dpkg-query -W -f='${db:Status-Status}\n' "${PKGS[@]}" 2>/dev/null | grep -c '^installed$' || true)
if [ "$installed" -eq "${#PKGS[@]}" ]; then
    exit 0
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -o DPkg::Lock::Timeout=300 || { sleep 5; $SUDO apt-get update -o DPkg::Lock::Timeout=300; }
$SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "${PKGS[@]}"
