#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages, whatever of the given list is missing. Sourced by run.sh and
# test.sh.
install_missing() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What the programs and their installation need (./run.sh): librsvg2-bin renders the icon's
# pictures from its SVG at build time.
PROGRAM_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
                  qt6-translations-l10n librsvg2-bin)
# The whole build with its tests, benchmarks and fuzzers (./test.sh): qt6-base-private-dev lets a
# window test switch the toolkit's accessibility on, as a screen reader's bridge does.
BUILD_PACKAGES=("${PROGRAM_PACKAGES[@]}" qt6-base-private-dev libgtest-dev libgmock-dev clang clang-format
                libclang-rt-14-dev)
# What the tests use beyond the build: a browser that opens the exported HTML page headless; the
# validators of the desktop entry and the metainfo; the Debian package's tools (dpkg-shlibdeps
# computes its dependencies, `file` finds the programs in it); man and bash-completion, with which
# the installed manual pages and completion are tried.
TEST_PACKAGES=(chromium desktop-file-utils appstream dpkg-dev file man-db bash-completion)
