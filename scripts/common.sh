# Shared by scripts/run and scripts/test: installs what a fresh Debian 12 machine lacks.
# shellcheck shell=bash

ZELVAR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the Debian packages among "$@" that are not installed yet, saying which.
zelvar_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}" >&2
}

# help2man makes the man pages of every build.
ZELVAR_BUILD_PACKAGES=(cmake ninja-build g++ qtbase5-dev qtbase5-dev-tools libqt5gui5 help2man)
# Spelling in the translation edit: KDE's spelling library, its hunspell plugin and the Russian
# dictionary. The build finds the library by itself and goes without it when it is missing.
ZELVAR_SPELLING_PACKAGES=(libkf5sonnet-dev sonnet-plugins hunspell-ru)
# The Qt 6 build (scripts/test --qt6): Core5Compat brings QTextCodec.
ZELVAR_QT6_PACKAGES=(qt6-base-dev qt6-base-dev-tools qt6-5compat-dev libgl-dev)
# The install and package suites: the checks of the desktop and AppStream files, the .deb and
# Debian's check of it.
ZELVAR_PACKAGING_PACKAGES=(desktop-file-utils appstream dpkg-dev lintian)

# Configures build directory $1 with extra CMake arguments: once, and again when the arguments
# differ from the last ones.
zelvar_configure() {
    local dir=$1
    shift
    local arguments="$*"
    if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.zelvar-configure" 2>/dev/null)" != "$arguments" ]
    then
        cmake -S "$ZELVAR_ROOT" -B "$dir" -G Ninja "$@" >&2
        printf '%s' "$arguments" >"$dir/.zelvar-configure"
    fi
}

# Configures (when needed) and builds the whole tree in build directory $1 with extra CMake
# arguments.
zelvar_build() {
    zelvar_configure "$@"
    cmake --build "$1" --parallel "$(nproc)" >&2
}
