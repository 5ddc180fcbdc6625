#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the core's tests once more with ThreadSanitizer in build-tsan/ (no windows, no benches) and
# runs them: the search, the export and the item load read a big base's parts on several threads,
# the log's lines are numbered on a thread of their own, and the file-system seam keeps a failure
# per thread; none of it may share memory without a lock. The first race reported fails the run.
# The page-in-a-browser test is left to the normal build: it drives a browser, not threads.
#   tools/tsan.sh              build, then run the tests
#   tools/tsan.sh --no-build   run the tests already built
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ "${1:-}" != --no-build ]; then
    . tools/deps.sh
    install_missing "${BUILD_PACKAGES[@]}"
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRUDERE_WERROR=ON -DBUILD_TESTING=ON \
        -DZIRUDERE_GUI=OFF -DZIRUDERE_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread \
        -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
    # Every core test program but the browser's.
    mapfile -t targets < <(sed -n 's/^zirudere_core_test(\([a-z_]*\).*/\1/p' tests/core/*/CMakeLists.txt |
        grep -vx export_page_browser_test)
    cmake --build build-tsan -j"$jobs" --target "${targets[@]}"
fi
cd build-tsan/tests/core
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    ctest --output-on-failure -j"$jobs" -E '^export_page_browser_test_NOT_BUILT$'
