#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds ZIRUdere and starts it on the demo folder demo-run/ (made from
# demo/ on the first run; files already there are never overwritten).
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
install_missing "${PROGRAM_PACKAGES[@]}"
# The programs alone: the tests are ./test.sh's.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build build -j"$(nproc)" --target zirudere zirudere-cli
mkdir -p demo-run
cp -n demo/* demo-run/ 2>/dev/null || true
exec build/src/app/zirudere "$PWD/demo-run"
