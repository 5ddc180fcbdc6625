#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds ZIRUdere with warnings as errors and runs every test: the core
# tests, the window tests (offscreen, no display needed), the command-line tests and the exported
# page in a headless browser, after checking that the sources are formatted; then the installation
# and the Debian package (tools/check-install.sh) and the fuzzers.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
tools/format.sh --check
python3 tools/layers.py >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRUDERE_WERROR=ON -DBUILD_TESTING=ON -DZIRUDERE_BENCH=ON
cmake --build build -j"$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
# The installation: desktop entry, metainfo, manual pages, completion, the Debian package.
../tools/check-install.sh .
../tools/fuzz.sh
