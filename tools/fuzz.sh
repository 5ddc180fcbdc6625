#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs each for FUZZ_SECONDS (default 30) on a copy of its seed corpus, so the
# repository is never written. Prints one line per target with the executions done; exits non-zero
# when any target finds a crash, a leak, a hang or a broken invariant. The inputs that did are kept
# in build-fuzz/findings/.
#   tools/fuzz.sh              build, then run every target
#   tools/fuzz.sh --no-build   run the targets already built
#   tools/fuzz.sh fuzz_rtf     run only the named targets
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-30}
build=1
targets=()
for arg in "$@"; do
    case "$arg" in
    --no-build) build=0 ;;
    *) targets+=("$arg") ;;
    esac
done
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_line_reader fuzz_options fuzz_import fuzz_search fuzz_rtf fuzz_query)

if [ $build -eq 1 ]; then
    . tools/deps.sh
    install_missing "${BUILD_PACKAGES[@]}"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRUDERE_FUZZ=ON \
        -DZIRUDERE_GUI=OFF -DZIRUDERE_WERROR=OFF >/dev/null
    cmake --build build-fuzz --target fuzzers -j"$(nproc)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zirudere-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
findings="$root/build-fuzz/findings"
failed=0
for target in "${targets[@]}"; do
    corpus="$work/corpus/$target"
    mkdir -p "$corpus" "$work/artifacts"
    cp -R "tests/fuzz/corpus/${target#fuzz_}/." "$corpus/"
    log="$work/$target.log"
    status=0
    "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict=tests/fuzz/fuzz.dict -artifact_prefix="$work/artifacts/$target-" -print_final_stats=1 \
        "$corpus" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n1 || true)
    shopt -s nullglob
    artifacts=("$work/artifacts/$target-"*)
    shopt -u nullglob
    if [ $status -ne 0 ] || [ ${#artifacts[@]} -gt 0 ]; then
        failed=1
        mkdir -p "$findings"
        for a in "${artifacts[@]}"; do cp "$a" "$findings/"; done
        echo "$target: FAILED after ${runs:-?} executions (exit $status); inputs in $findings"
        grep -E 'ERROR|invariant broken|SUMMARY|runtime error' "$log" | head -n 20 || tail -n 30 "$log"
    else
        echo "$target: ${runs:-?} executions in ${seconds} s, ${cov:-cov: ?}, no finding"
    fi
done
exit $failed
