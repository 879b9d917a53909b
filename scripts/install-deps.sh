#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
#   scripts/install-deps.sh           what the build, the tests and the demo need
#   scripts/install-deps.sh --fuzz    the same, plus clang for scripts/fuzz.sh
# Idempotent: a no-op (well under a second) when everything is present.
# Installing needs root: run it as root, or as a user who may use sudo (it asks for the
# password then). Nothing else in the project needs root.
set -euo pipefail

PKGS=(
    cmake g++ pkg-config ninja-build ccache
    qtbase5-dev qtbase5-dev-tools libqt5websockets5-dev libqt5sql5-psql libqt5sql5-sqlite
    libqt5opengl5-dev libqt5x11extras5-dev libxcb1-dev
    pybind11-dev python3-dev libshiboken2-dev libpyside2-dev
    python3-pyside2.qtcore python3-pyside2.qtgui
    python3-pyside2.qtwidgets
    # Never kimageformat-plugins or qt5-image-formats-plugins: Qt would read EXR and TIFF
    # itself and skip their colour conversion.
    libopenimageio-dev openimageio-tools libopencolorio-dev opencolorio-tools
    libasyncfuture-dev
    libpcre2-dev zlib1g-dev
    postgresql sqlite3
    xvfb xauth xdotool libgl1-mesa-dri mesa-utils fonts-dejavu-core
    fonts-roboto # the program's own font, registered at start
    iproute2 # "ip", which the farm's network sandbox runs
)
# Only the fuzzing builds need clang; CI does without it.
FUZZ_PKGS=(clang libclang-rt-dev)

case "${1:-}" in
--fuzz) PKGS+=("${FUZZ_PKGS[@]}") ;;
"") ;;
*)
    echo "usage: scripts/install-deps.sh [--fuzz]" >&2
    exit 2
    ;;
esac

installed=$(dpkg-query -W -f='${db:Status-Status}\n' "${PKGS[@]}" 2>/dev/null | grep -c '^installed$' || true)
if [ "$installed" -eq "${#PKGS[@]}" ]; then
    exit 0
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "install-deps: some packages are missing and installing them needs root;" \
            "run scripts/install-deps.sh as root (there is no sudo here)." >&2
        exit 1
    fi
    echo "install-deps: installing missing Debian packages with sudo (root is needed)." >&2
    SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -o DPkg::Lock::Timeout=300 || { sleep 5; $SUDO apt-get update -o DPkg::Lock::Timeout=300; }
$SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "${PKGS[@]}"
